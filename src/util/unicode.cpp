/*
 * Decodes UTF-8 one code point at a time with decode_at, which each public helper drives in a loop
 * over the byte offset. is_valid_utf8 fails on the first ill-formed sequence,
 * trim_unicode_whitespace walks inward from both ends until a code point that is not white space,
 * and remove_format_controls copies all but the Cf code points, passing ill-formed bytes through
 * one by one.
 */
#include "util/unicode.hpp"

#include <cstdint>
#include <optional>

namespace quor {
namespace {

// A code point and the count of bytes it took, so callers know how far to advance.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes the code point that starts at `pos`; none for an ill-formed sequence.
std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
    // Callers keep pos below text.size(); bytes after the lead are read only once the length check
    // below has passed.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte fixes the length and its payload bits; minimum is the smallest code point that
    // length may carry, so the overlong C0 80 (cp 0, below 0x80) is refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return Decoded{cp, length};
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// General category Cf (Unicode 15): invisible characters that steer how text is shown, the
// bidirectional overrides and isolates among them.
bool is_format_control(char32_t cp) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range k_ranges[] = {
        {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
        {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    // The ranges are sorted and disjoint, so the scan stops at the first range that starts above
    // cp.
    for (const auto& range : k_ranges) {
        if (cp < range.first) return false;
        if (cp <= range.last) return true;
    }
    return false;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = decode_at(text, pos);
        if (!decoded) return false;
        pos += decoded->length;
    }
    return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto decoded = decode_at(text, begin);
        if (!decoded || !is_white_space(decoded->code_point)) break;
        begin += decoded->length;
    }
    // From the end: step back over continuation bytes to the start of the last code point.
    std::size_t end = text.size();
    while (end > begin) {
        // Stepping back stops at begin, so bytes already trimmed at the front are never looked at
        // again.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        const auto decoded = decode_at(text, start);
        // Stray continuation bytes after a letter, as in "A" 80 80, send the step back to the "A",
        // whose one byte does not reach end, so the trimming stops and keeps them.
        if (!decoded || start + decoded->length != end || !is_white_space(decoded->code_point)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string remove_format_controls(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = decode_at(text, pos);
        // An ill-formed byte is kept alone and the scan resumes at the next byte, so a bad lead
        // byte never swallows the bytes after it.
        const std::size_t length = decoded ? decoded->length : 1;
        if (!decoded || !is_format_control(decoded->code_point)) kept.append(text, pos, length);
        pos += length;
    }
    return kept;
}

}  // namespace quor
