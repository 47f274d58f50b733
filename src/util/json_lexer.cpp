/*
 * Lexes JSON text byte by byte for the strict record reader. Each reader advances m_pos and, on a
 * problem, records a ReadError through fail_at, which turns a byte offset into a line and a column
 * of code points. Strings are checked for valid UTF-8 and escapes and are decoded only when a
 * buffer is given; numbers go through from_chars, with underflow reading as signed zero.
 * skip_value walks nested containers on an explicit stack, and describe_found reads just enough of
 * a value to name it in a type error.
 */
#include "util/json_lexer.hpp"

#include "util/json_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace quor::json {

namespace {

// Quotes, backslashes and control characters escaped with a backslash, the way messages show texts.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        // The unsigned byte is needed for the range test below: char may be signed, and bytes from
        // 0x80 would then be negative.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out.push_back(c);
                }
        }
    }
}

// The text of a string found where another kind was expected, as messages show it.
std::string quote_found_text(std::string_view text) {
    std::string out = "\"";
    append_escaped(out, text);
    out.push_back('"');
    return out;
}

// Encodes a code point up to 0x10FFFF as one to four UTF-8 bytes; U+00E9 is below 0x800, so it
// gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    }
}

}  // namespace

std::string format_read_error(const ReadError& error) {
    std::string quoted;
    append_escaped(quoted, error.message);
    return fmt::format("Error(\"{}\", line: {}, column: {})", quoted, error.line, error.column);
}

void Lexer::skip_whitespace() {
    while (!at_end()) {
        char c = m_text[m_pos];
        // Only the four JSON whitespace bytes are skipped; a form feed or vertical tab stops the
        // skip.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++m_pos;
    }
}

bool Lexer::fail(std::string message) {
    return fail_at(std::move(message), m_pos);
}

// Lines count the newlines before offset; the column counts the bytes from the last line start
// that are not continuation bytes (10xxxxxx). For "a\né!" at offset 4, the line is 2, and 0xC3
// 0xA9 count once, so the column is 2.
bool Lexer::fail_at(std::string message, std::size_t offset) {
    ReadError error{std::move(message), 1, 1};
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < m_text.size(); ++i) {
        if (m_text[i] == '\n') {
            ++error.line;
            line_start = i + 1;
        }
    }
    for (std::size_t i = line_start; i < offset && i < m_text.size(); ++i) {
        if ((static_cast<unsigned char>(m_text[i]) & 0xc0) != 0x80) ++error.column;
    }
    m_error = std::move(error);
    return false;
}

bool Lexer::read_literal(std::string_view word) {
    if (m_text.substr(m_pos, word.size()) != word) {
        // When the rest of the text is a proper prefix of word, as with text ending in "tru", the
        // position moves to the end and EOF is reported there; otherwise the error is an invalid
        // literal at its start.
        if (m_text.size() - m_pos < word.size() &&
            word.substr(0, m_text.size() - m_pos) == m_text.substr(m_pos)) {
            m_pos = m_text.size();
            return fail("EOF while parsing a value");
        }
        return fail("invalid literal");
    }
    m_pos += word.size();
    return true;
}

// Accumulates four hex digits of either case, most significant first, so "00e9" gives 0xE9; an
// early end reports EOF and a non-hex byte an invalid escape, both at that byte.
bool Lexer::read_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int c = peek();
        if (c < 0) return fail("EOF while parsing a string");
        std::uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return fail("invalid escape");
        }
        out = out * 16 + digit;
        ++m_pos;
    }
    return true;
}

bool Lexer::read_escape(std::string* out) {
    int c = peek();
    if (c < 0) return fail("EOF while parsing a string");
    char plain = 0;
    switch (c) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            break;
        default:
            return fail("invalid escape");
    }
    ++m_pos;
    if (plain != 0) {
        if (out) out->push_back(plain);
        return true;
    }
    // Two bytes back is the backslash, so surrogate errors point at the start of the escape rather
    // than at its digits.
    std::size_t escape_start = m_pos - 2;
    std::uint32_t unit;
    if (!read_hex4(unit)) return false;
    if (unit >= 0xdc00 && unit <= 0xdfff) {
        return fail_at("lone trailing surrogate in hex escape", escape_start);
    }
    if (unit >= 0xd800 && unit <= 0xdbff) {
        if (m_text.substr(m_pos, 2) != "\\u") {
            return fail_at("lone leading surrogate in hex escape", escape_start);
        }
        m_pos += 2;
        std::uint32_t low;
        if (!read_hex4(low)) return false;
        if (low < 0xdc00 || low > 0xdfff) {
            return fail_at("lone leading surrogate in hex escape", escape_start);
        }
        // Combines the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
    }
    if (out) append_utf8(*out, unit);
    return true;
}

// Checks one UTF-8 sequence starting at m_pos (its first byte is at least 0x80) and steps
// over it.
bool Lexer::step_over_utf8() {
    // Lead bytes 0x80 to 0xC1 and above 0xF4 are refused at once: continuation bytes, overlong
    // two-byte forms, and starts of values past 0x10FFFF.
    auto lead = static_cast<unsigned char>(m_text[m_pos]);
    std::size_t length;
    std::uint32_t code_point;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code_point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code_point = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code_point = lead & 0x07;
    } else {
        return fail("invalid UTF-8 in string");
    }
    if (m_text.size() - m_pos < length) return fail("invalid UTF-8 in string");
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(m_text[m_pos + i]);
        if ((byte & 0xc0) != 0x80) return fail("invalid UTF-8 in string");
        code_point = (code_point << 6) | (byte & 0x3f);
    }
    // Overlong three- and four-byte forms, UTF-16 surrogates and values past 0x10FFFF are refused;
    // E0 80 80 decodes to 0 and is overlong.
    bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    bool surrogate = code_point >= 0xd800 && code_point <= 0xdfff;
    if (overlong || surrogate || code_point > 0x10ffff) return fail("invalid UTF-8 in string");
    m_pos += length;
    return true;
}

// Plain bytes are not copied one by one: flush appends the run from run_start to m_pos only before
// an escape or at the closing quote, and run_start restarts after each escape.
bool Lexer::read_string(std::string* out) {
    ++m_pos;
    std::size_t run_start = m_pos;
    auto flush = [&] {
        if (out) out->append(m_text.substr(run_start, m_pos - run_start));
    };
    while (true) {
        int c = peek();
        if (c < 0) return fail("EOF while parsing a string");
        if (c == '"') {
            flush();
            ++m_pos;
            return true;
        }
        if (c == '\\') {
            flush();
            ++m_pos;
            if (!read_escape(out)) return false;
            run_start = m_pos;
        } else if (c < 0x20) {
            return fail("control character (\\u0000-\\u001F) found while parsing a string");
        } else if (c < 0x80) {
            ++m_pos;
        } else if (!step_over_utf8()) {
            return false;
        }
    }
}

bool Lexer::read_digits() {
    // An empty digit run is an EOF error at the end of the text and an invalid number otherwise;
    // "1." at the end gives EOF.
    if (peek() < '0' || peek() > '9') {
        return at_end() ? fail("EOF while parsing a value") : fail("invalid number");
    }
    while (peek() >= '0' && peek() <= '9') ++m_pos;
    return true;
}

bool Lexer::read_number(Number& out) {
    std::size_t start = m_pos;
    if (peek() == '-') ++m_pos;
    // A leading zero must stand alone: "01" is refused, while "0.5" and "-0" go on.
    if (peek() == '0') {
        ++m_pos;
        if (peek() >= '0' && peek() <= '9') return fail("invalid number");
    } else if (!read_digits()) {
        return false;
    }
    out.integral = true;
    if (peek() == '.') {
        ++m_pos;
        out.integral = false;
        if (!read_digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++m_pos;
        out.integral = false;
        if (peek() == '+' || peek() == '-') ++m_pos;
        if (!read_digits()) return false;
    }
    // The literal is a view into the text, valid only as long as the text is.
    out.literal = m_text.substr(start, m_pos - start);
    auto result =
        std::from_chars(out.literal.data(), out.literal.data() + out.literal.size(), out.value);
    // from_chars reports out of range both past the largest double and below the smallest, so
    // is_tiny tells them apart: 1e-400 becomes 0.0 (-0.0 with a minus), while 1e400 is an error at
    // the number's start.
    if (result.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is refused.
        if (!is_tiny(out.literal)) return fail_at("number out of range", start);
        out.value = out.literal.front() == '-' ? -0.0 : 0.0;
    } else if (result.ec != std::errc() || !std::isfinite(out.value)) {
        return fail_at("number out of range", start);
    }
    return true;
}

// Whether a number literal out of the double range is below it rather than above it: its
// decimal magnitude (position of the first significant digit plus the exponent) is negative.
bool Lexer::is_tiny(std::string_view literal) {
    // For "0.00012e-300": no significant integral digit, the first nonzero fraction digit is at
    // index 3, so the magnitude is -3 - 300 = -303, tiny. For "12e400": 2 + 400 = 402, not tiny.
    std::size_t e_at = literal.find_first_of("eE");
    std::string_view mantissa = literal.substr(0, e_at);
    long long magnitude = 0;
    std::size_t dot = mantissa.find('.');
    std::string_view integral = mantissa.substr(0, dot);
    // Skipping '-' and '0' finds the first significant integral digit; an all-zero mantissa such
    // as "0.000e5" is zero itself and counts as tiny.
    std::size_t first = integral.find_first_not_of("-0");
    if (first != std::string_view::npos) {
        magnitude = static_cast<long long>(integral.size() - first);
    } else if (dot != std::string_view::npos) {
        std::string_view fraction = mantissa.substr(dot + 1);
        std::size_t nonzero = fraction.find_first_not_of('0');
        if (nonzero == std::string_view::npos) return true;
        magnitude = -static_cast<long long>(nonzero);
    }
    if (e_at != std::string_view::npos) {
        std::string_view exponent = literal.substr(e_at + 1);
        bool negative = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) {
            exponent.remove_prefix(1);
        }
        long long value = 0;
        // The exponent is capped at one billion so that a long digit run cannot overflow the sum.
        for (char c : exponent) value = std::min(value * 10 + (c - '0'), 1'000'000'000LL);
        magnitude += negative ? -value : value;
    }
    return magnitude <= 0;
}

// "map" and "sequence" are told by their first character.
bool Lexer::describe_found(std::string& found) {
    // Containers are only named, not consumed, so the position stays at their opening bracket;
    // scalars are read in full, which also validates them.
    int c = peek();
    if (c < 0) return fail("EOF while parsing a value");
    switch (c) {
        case '{':
            found = "map";
            return true;
        case '[':
            found = "sequence";
            return true;
        case 'n':
            found = "null";
            return read_literal("null");
        case 't':
            found = "boolean `true`";
            return read_literal("true");
        case 'f':
            found = "boolean `false`";
            return read_literal("false");
        case '"': {
            std::string text;
            if (!read_string(&text)) return false;
            found = "string " + quote_found_text(text);
            return true;
        }
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                Number number;
                if (!read_number(number)) return false;
                found = number.integral
                            ? fmt::format("integer `{}`", number.literal)
                            : fmt::format("floating point `{}`", format_f64(number.value));
                return true;
            }
            return fail("expected value");
    }
}

bool Lexer::after_element(bool& closed) {
    skip_whitespace();
    int c = peek();
    if (c < 0) return fail("EOF while parsing a list");
    if (c == ']') {
        ++m_pos;
        closed = true;
        return true;
    }
    if (c != ',') return fail("expected `,` or `]`");
    ++m_pos;
    skip_whitespace();
    if (peek() == ']') return fail("trailing comma");
    closed = false;
    return true;
}

// Steps over one well-formed value of any kind and depth. Containers are tracked on an
// explicit stack, so a deeply nested value cannot exhaust the call stack.
bool Lexer::skip_value() {
    std::vector<char> open;  // '{' or '[' for each container we are inside
    while (true) {
        // A value is expected here.
        skip_whitespace();
        int c = peek();
        if (c < 0) return fail("EOF while parsing a value");
        // An empty container is consumed whole here and then treated like a finished scalar; a
        // nonempty one is pushed, and for an object its first member name is read before looping
        // back for the value.
        if (c == '{' || c == '[') {
            ++m_pos;
            skip_whitespace();
            char close = c == '{' ? '}' : ']';
            if (peek() == close) {
                ++m_pos;
            } else {
                open.push_back(static_cast<char>(c));
                if (c == '{' && !skip_member_name()) return false;
                continue;
            }
        } else if (!skip_scalar()) {
            return false;
        }
        // A value has ended: close every container that ends here, then find the next
        // value, or stop when the outermost one has ended.
        while (true) {
            if (open.empty()) return true;
            skip_whitespace();
            int next = peek();
            char close = open.back() == '{' ? '}' : ']';
            if (next < 0) {
                return fail(close == '}' ? "EOF while parsing an object"
                                         : "EOF while parsing a list");
            }
            // A closing bracket pops one level, and the loop checks the next enclosing container,
            // so "[[1]]" closes both levels in one pass.
            if (next == close) {
                ++m_pos;
                open.pop_back();
                continue;
            }
            if (next != ',') {
                return fail(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
            }
            ++m_pos;
            skip_whitespace();
            // After a comma the next element starts; inside an object its name and colon are
            // consumed first, so the outer loop always lands on a value.
            if (peek() == close) return fail("trailing comma");
            if (close == '}' && !skip_member_name()) return false;
            break;
        }
    }
}

// Inside an object, at a member's name: steps over the name and its colon.
bool Lexer::skip_member_name() {
    skip_whitespace();
    if (at_end()) return fail("EOF while parsing an object");
    if (peek() != '"') return fail("key must be a string");
    if (!read_string(nullptr)) return false;
    skip_whitespace();
    if (at_end()) return fail("EOF while parsing an object");
    if (peek() != ':') return fail("expected `:`");
    ++m_pos;
    return true;
}

// Chooses by the first byte; the end of the text falls to the default, but skip_value has already
// reported EOF before calling here.
bool Lexer::skip_scalar() {
    int c = peek();
    switch (c) {
        case '"':
            return read_string(nullptr);
        case 'n':
            return read_literal("null");
        case 't':
            return read_literal("true");
        case 'f':
            return read_literal("false");
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                Number number;
                return read_number(number);
            }
            return fail("expected value");
    }
}

}  // namespace quor::json
