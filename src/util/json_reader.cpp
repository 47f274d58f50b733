/*
 * Binds JSON text to records described by a RecordSpec, checking kinds, presence, duplicate keys
 * and array lengths while it reads. read_record builds a RecordBinder whose read_document reads
 * one value as a record, then demands that only whitespace follows. read_value dispatches on the
 * ValueSpec kind; lists and records recurse back into it through read_list and read_record, which
 * chooses object form (by key) or array form (by position) from the opening bracket. Every binder
 * method shares one Lexer, which holds the position and the first error, and one depth counter
 * bounded by k_max_nesting. A method returns false once the lexer has an error, and each caller
 * passes that false straight up.
 */
#include "util/json_reader.hpp"

#include "util/json_writer.hpp"

#include <fmt/format.h>

#include <cassert>
#include <cstdlib>
#include <limits>

namespace quor::json {

Record::Record(const RecordSpec& spec, std::vector<Value> values)
    : m_spec(&spec), m_values(std::move(values)) {}

// Linear search by key; index i of the description matches m_values[i] because values are stored
// in declaration order. The abort keeps the function from falling off its end when assert is
// compiled out.
const Value& Record::at(std::string_view key) const {
    for (std::size_t i = 0; i < m_spec->fields.size(); ++i) {
        if (m_spec->fields[i].key == key) return m_values[i];
    }
    assert(false && "the record description has no such key");
    std::abort();
}

const std::string& Record::text(std::string_view key) const {
    // std::get throws std::bad_variant_access when the field holds another kind.
    return std::get<std::string>(at(key).data);
}
bool Record::flag(std::string_view key) const {
    return std::get<bool>(at(key).data);
}
double Record::f64(std::string_view key) const {
    return std::get<double>(at(key).data);
}
std::uint32_t Record::u32(std::string_view key) const {
    return std::get<std::uint32_t>(at(key).data);
}
std::optional<std::string> Record::optional_text(std::string_view key) const {
    const auto& data = at(key).data;
    // Only the monostate means absent; any other alternative must be a string, or std::get throws.
    if (std::holds_alternative<std::monostate>(data)) return std::nullopt;
    return std::get<std::string>(data);
}
const List& Record::list(std::string_view key) const {
    return std::get<List>(at(key).data);
}
const Record& Record::record(std::string_view key) const {
    return std::get<Record>(at(key).data);
}

namespace {

// The value a field takes when an object leaves out an optional field.
Value absent_value(const ValueSpec& type) {
    // An optional flag left out reads as false; every other kind gets the monostate, so
    // optional_text reports it as std::nullopt.
    if (type.kind == ValueSpec::Kind::optional_flag) return Value{false};
    return Value{};
}

// Binds the values the lexer reads to the fields of record descriptions. Every read_* function
// returns false after the lexer has recorded the first error.
class RecordBinder {
  public:
    explicit RecordBinder(std::string_view text) : m_lex(text) {}

    Result<Record, ReadError> read_document(const RecordSpec& spec) {
        Value value;
        // record_of wraps the top-level description, so the document goes through the same type
        // check and depth count as a nested record.
        if (!read_value(ValueSpec::record_of(spec), value)) return Unexpected(*m_lex.error());
        m_lex.skip_whitespace();
        if (!m_lex.at_end()) {
            m_lex.fail("trailing characters");
            return Unexpected(*m_lex.error());
        }
        // read_value succeeded with a record kind, so the variant holds a Record here.
        return std::get<Record>(std::move(value.data));
    }

  private:
    Lexer m_lex;
    int m_depth = 0;

    bool fail_type(std::string_view expected) {
        // The position is taken before describe_found, so the error points at the start of the
        // unexpected value rather than past it. A false from describe_found means it has already
        // recorded its own error.
        std::size_t start = m_lex.position();
        std::string found;
        if (!m_lex.describe_found(found)) return false;
        return m_lex.fail_at(fmt::format("invalid type: {}, expected {}", found, expected), start);
    }

    bool read_value(const ValueSpec& type, Value& out) {
        using Kind = ValueSpec::Kind;
        m_lex.skip_whitespace();
        int c = m_lex.peek();
        if (c < 0) return m_lex.fail("EOF while parsing a value");
        // Null is accepted only for the two optional kinds; for any other kind an 'n' reaches the
        // switch and fails its type check, giving "invalid type: null, expected …".
        if (c == 'n' && (type.kind == Kind::optional_text || type.kind == Kind::optional_flag)) {
            if (!m_lex.read_literal("null")) return false;
            out = absent_value(type);
            return true;
        }
        switch (type.kind) {
            case Kind::text:
            case Kind::optional_text: {
                if (c != '"') return fail_type("a string");
                std::string text;
                if (!m_lex.read_string(&text)) return false;
                out.data = std::move(text);
                return true;
            }
            case Kind::flag:
            case Kind::optional_flag:
                if (c == 't' && m_lex.read_literal("true")) {
                    out.data = true;
                    return true;
                }
                if (c == 'f' && m_lex.read_literal("false")) {
                    out.data = false;
                    return true;
                }
                // read_literal may already have recorded an error (for example "tru"); only when
                // it has not is this reported as a type mismatch.
                return m_lex.error() ? false : fail_type("a boolean");
            case Kind::f64: {
                // Integers are accepted here too: "3" reads as 3.0 through Number::value.
                if (c != '-' && (c < '0' || c > '9')) return fail_type("f64");
                Number number;
                if (!m_lex.read_number(number)) return false;
                out.data = number.value;
                return true;
            }
            case Kind::u32:
                return read_u32(out);
            case Kind::list:
                if (c != '[') return fail_type("a sequence");
                return read_list(*type.element, out);
            case Kind::record:
                // A record may be given as an object or as an array, so both brackets pass.
                if (c != '{' && c != '[') {
                    return fail_type(fmt::format("struct {}", type.record->name));
                }
                return read_record(*type.record, out);
        }
        return m_lex.fail("unknown value kind");
    }

    bool read_u32(Value& out) {
        std::size_t start = m_lex.position();
        int c = m_lex.peek();
        if (c != '-' && (c < '0' || c > '9')) return fail_type("u32");
        Number number;
        if (!m_lex.read_number(number)) return false;
        if (!number.integral) {
            return m_lex.fail_at(fmt::format("invalid type: floating point `{}`, expected u32",
                                             format_f64(number.value)),
                                 start);
        }
        std::string_view digits = number.literal;
        bool negative = digits.front() == '-';
        if (negative) digits.remove_prefix(1);
        // Digits are accumulated in 64 bits and the loop stops as soon as the value passes
        // 4294967295, so the product never overflows: at most 4294967295 * 10 + 9. For
        // "4294967296", the last digit brings the value to 4294967296, which sets too_large.
        std::uint64_t value = 0;
        bool too_large = false;
        for (char digit : digits) {
            value = value * 10 + static_cast<std::uint64_t>(digit - '0');
            if (value > std::numeric_limits<std::uint32_t>::max()) {
                too_large = true;
                break;
            }
        }
        // A minus sign is refused only for a non-zero value, so "-0" reads as 0. "1.0" never gets
        // here: it is not integral and is refused above, printed through format_f64.
        if (too_large || (negative && value != 0)) {
            return m_lex.fail_at(
                fmt::format("invalid value: integer `{}`, expected u32", number.literal), start);
        }
        out.data = static_cast<std::uint32_t>(value);
        return true;
    }

    bool enter_nesting() {
        // The depth is raised before the check, so the 129th nested bracket fails. On success,
        // advance consumes the opening bracket, and the caller lowers the depth again once the
        // value is complete.
        if (++m_depth > k_max_nesting) return m_lex.fail("recursion limit exceeded");
        m_lex.advance();
        return true;
    }

    bool read_list(const ValueSpec& element, Value& out) {
        if (!enter_nesting()) return false;
        List items;
        m_lex.skip_whitespace();
        // An empty list is closed at once. Otherwise each element is read, and after_element moves
        // past the separator and sets closed at the end.
        bool closed = m_lex.peek() == ']';
        if (closed) m_lex.advance();
        while (!closed) {
            items.emplace_back();
            if (!read_value(element, items.back())) return false;
            if (!m_lex.after_element(closed)) return false;
        }
        --m_depth;
        out.data = std::move(items);
        return true;
    }

    bool read_record(const RecordSpec& spec, Value& out) {
        // The bracket is looked at before enter_nesting consumes it.
        bool object = m_lex.peek() == '{';
        if (!enter_nesting()) return false;
        std::vector<Value> values(spec.fields.size());
        if (!(object ? read_object_form(spec, values) : read_array_form(spec, values))) {
            return false;
        }
        --m_depth;
        out.data = Record(spec, std::move(values));
        return true;
    }

    bool read_object_form(const RecordSpec& spec, std::vector<Value>& values) {
        const auto& fields = spec.fields;
        // seen[i] records that field i was given, both for refusing repeats and for filling
        // missing fields afterwards.
        std::vector<bool> seen(fields.size(), false);
        m_lex.skip_whitespace();
        bool closed = m_lex.peek() == '}';
        // close_at keeps the position of the closing brace, where "missing field" errors are
        // reported.
        std::size_t close_at = m_lex.position();
        if (closed) m_lex.advance();
        while (!closed) {
            m_lex.skip_whitespace();
            if (m_lex.at_end()) return m_lex.fail("EOF while parsing an object");
            if (m_lex.peek() != '"') return m_lex.fail("key must be a string");
            std::size_t name_at = m_lex.position();
            std::string name;
            if (!m_lex.read_string(&name)) return false;
            std::size_t index = 0;
            while (index < fields.size() && fields[index].key != name) ++index;
            // Only defined keys are checked for repeats; an unknown key may occur any number of
            // times, since index equals fields.size() for it. The repeat is refused at its name,
            // before its value is read.
            if (index < fields.size() && seen[index]) {
                return m_lex.fail_at(fmt::format("duplicate field `{}`", fields[index].key),
                                     name_at);
            }
            m_lex.skip_whitespace();
            if (m_lex.at_end()) return m_lex.fail("EOF while parsing an object");
            if (m_lex.peek() != ':') return m_lex.fail("expected `:`");
            m_lex.advance();
            if (index < fields.size()) {
                if (!read_value(fields[index].type, values[index])) return false;
                seen[index] = true;
            } else if (!m_lex.skip_value()) {
                return false;
            }
            m_lex.skip_whitespace();
            int c = m_lex.peek();
            if (c < 0) return m_lex.fail("EOF while parsing an object");
            if (c == '}') {
                close_at = m_lex.position();
                m_lex.advance();
                closed = true;
            } else if (c == ',') {
                m_lex.advance();
                m_lex.skip_whitespace();
                // A comma directly followed by the closing brace, as in {"a":1,}, is refused here
                // rather than as a non-string key.
                if (m_lex.peek() == '}') return m_lex.fail("trailing comma");
            } else {
                return m_lex.fail("expected `,` or `}`");
            }
        }
        // Missing fields are handled in declaration order, so the first missing required field is
        // the one reported.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (seen[i]) continue;
            switch (fields[i].presence) {
                case Presence::required:
                    return m_lex.fail_at(fmt::format("missing field `{}`", fields[i].key),
                                         close_at);
                case Presence::optional:
                    values[i] = absent_value(fields[i].type);
                    break;
                case Presence::defaulted:
                    values[i] = fields[i].default_value;
                    break;
            }
        }
        return true;
    }

    bool read_array_form(const RecordSpec& spec, std::vector<Value>& values) {
        const auto& fields = spec.fields;
        std::size_t count = 0;
        m_lex.skip_whitespace();
        bool closed = m_lex.peek() == ']';
        std::size_t close_at = m_lex.position();
        if (closed) m_lex.advance();
        // The loop reads at most one value per field. After the last field it breaks without
        // reading the separator, so read_extra_elements decides what may follow.
        while (!closed && count < fields.size()) {
            if (!read_value(fields[count].type, values[count])) return false;
            ++count;
            m_lex.skip_whitespace();
            // close_at moves to just past each value, which is where a too-short array's closing
            // bracket stands. For a three-field record given [1,2] whose third field is not
            // defaulted, the message is "invalid length 2, expected struct X with 3 elements".
            close_at = m_lex.position();
            if (count == fields.size()) break;
            if (!m_lex.after_element(closed)) return false;
        }
        // closed is still false only when every field was read, or when the description has no
        // fields and the array is not empty.
        if (!closed && !read_extra_elements(spec, count)) return false;
        for (std::size_t i = count; i < fields.size(); ++i) {
            if (fields[i].presence != Presence::defaulted) {
                return m_lex.fail_at(
                    fmt::format("invalid length {}, expected struct {} with {} elements", i,
                                spec.name, fields.size()),
                    close_at);
            }
            // Optional fields are not filled in here: in an array form they still need their
            // position, so only defaulted fields may be left off the end.
            values[i] = fields[i].default_value;
        }
        return true;
    }

    // After every field of an array-form record has its value: only the closing bracket may
    // follow. `count` values have been read.
    bool read_extra_elements(const RecordSpec& spec, std::size_t count) {
        std::size_t array_end_at;
        if (count == 0) {
            // With no fields, the opening bracket has been consumed and the array is not empty, so
            // its first element is the extra one.
            m_lex.skip_whitespace();  // an empty record description given a non-empty array
        } else {
            int c = m_lex.peek();
            if (c < 0) return m_lex.fail("EOF while parsing a list");
            if (c == ']') {
                m_lex.advance();
                return true;
            }
            if (spec.extra_elements == ExtraElements::trailing_characters) {
                if (c != ',') return m_lex.fail("trailing characters");
                m_lex.advance();
                m_lex.skip_whitespace();
                // Either way the read fails; the message depends only on whether another element
                // follows the comma.
                return m_lex.peek() == ']' ? m_lex.fail("trailing comma")
                                           : m_lex.fail("trailing characters");
            }
            if (c != ',') return m_lex.fail("expected `,` or `]`");
            m_lex.advance();
            m_lex.skip_whitespace();
            if (m_lex.peek() == ']') return m_lex.fail("trailing comma");
        }
        if (spec.extra_elements == ExtraElements::trailing_characters) {
            return m_lex.fail("trailing characters");
        }
        // Count the whole array, so the message says how long it was.
        std::size_t length = count;
        bool closed = false;
        while (!closed) {
            if (!m_lex.skip_value()) return false;
            ++length;
            if (!m_lex.after_element(closed)) return false;
        }
        // The closing bracket has just been consumed, so one before the position is the bracket
        // itself.
        array_end_at = m_lex.position() - 1;
        return m_lex.fail_at(
            fmt::format("invalid length {}, expected fewer elements in array", length),
            array_end_at);
    }
};

}  // namespace

Result<Record, ReadError> read_record(std::string_view text, const RecordSpec& spec) {
    return RecordBinder(text).read_document(spec);
}

}  // namespace quor::json
