/*
 * Writes JSON numbers and strings in one fixed textual form. format_f64 takes the shortest
 * round-trip digits from std::to_chars in scientific form, splits them into bare digits and a
 * decimal exponent, and then lays them out either in plain notation with a fractional part or in
 * exponent notation. append_json_string escapes the text byte by byte between quotes.
 */
#include "util/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace quor::json {

std::string format_f64(double value) {
    if (!std::isfinite(value)) return "null";

    // The shortest round-trip digits come from to_chars in scientific form: "-1.2005e+03".
    char buffer[64];
    // Without a precision argument, to_chars gives the shortest digits that read back to the same
    // double.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    bool negative = scientific.front() == '-';
    if (negative) scientific.remove_prefix(1);
    std::size_t e_at = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e_at)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = std::atoi(std::string(scientific.substr(e_at + 1)).c_str());

    std::string out = negative ? "-" : "";
    // 1200.0 gives "1.2e+03": digits "12" and exponent 3, so four integral digits, padded to
    // "1200", then ".0". 0.00001 gives "1e-05": "0." plus four zeros plus "1".
    if (exponent >= -5 && exponent <= 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            auto integral = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() < integral) digits.append(integral - digits.size(), '0');
            out.append(digits, 0, integral);
            out += '.';
            out += digits.size() > integral ? digits.substr(integral) : "0";
        }
    } else {
        // 1.5e-6 gives digits "15" and exponent -6, so "1.5e-6"; 1e16 gives "1e+16" with no
        // fractional part.
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    }
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char k_hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        // The byte is compared unsigned, so non-ASCII bytes, which are negative as char on some
        // platforms, are never taken as control characters.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(k_hex[byte >> 4]);
                    out.push_back(k_hex[byte & 0xf]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace quor::json
