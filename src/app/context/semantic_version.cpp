/*
 * Parses semantic version text by cutting parts off the end: build metadata after the first plus,
 * then a pre-release after the first minus of what remains, then exactly three dot-separated
 * numbers. Each part is checked as it is cut off, and every error quotes the whole input text.
 */
#include "app/context/semantic_version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace quor {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Accepts only plain digits without a leading zero, so "0" passes but "01", "+1" and "" fail; a
// value beyond the unsigned 64-bit range fails through from_chars.
Result<std::uint64_t> number(std::string_view text, std::string_view version, const char* what) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!is_digits(text) || error != std::errc() || end != text.data() + text.size() ||
        (text.size() > 1 && text.front() == '0')) {
        return unexpected(
            fmt::format("`{}` is no semantic version: invalid {} number", version, what));
    }
    return value;
}

// Dot-separated identifiers of letters, digits and hyphens; numeric ones without leading zeros
// when `numbers_strict` (pre-release), any digits otherwise (build metadata).
bool valid_identifiers(std::string_view text, bool numbers_strict) {
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto identifier =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // An empty identifier, as in "rc..1" or after a trailing dot, is refused, as is any
        // character other than letters, digits and hyphens.
        if (identifier.empty() ||
            !std::all_of(identifier.begin(), identifier.end(),
                         [](unsigned char c) { return std::isalnum(c) || c == '-'; })) {
            return false;
        }
        if (numbers_strict && is_digits(identifier) && identifier.size() > 1 &&
            identifier.front() == '0') {
            return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    std::string_view core = text;
    // Splitting at the plus first keeps a hyphen inside build metadata, as in "1.0.0+build-7",
    // from being read as a pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) {
            return unexpected(
                fmt::format("`{}` is no semantic version: invalid build metadata", text));
        }
        core = core.substr(0, plus);
    }
    // Only the first minus splits, so "1.0.0-rc-1" has the pre-release "rc-1".
    if (const auto minus = core.find('-'); minus != std::string_view::npos) {
        version.pre_release = std::string(core.substr(minus + 1));
        if (!valid_identifiers(version.pre_release, true)) {
            return unexpected(
                fmt::format("`{}` is no semantic version: invalid pre-release", text));
        }
        core = core.substr(0, minus);
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto dot = core.find('.', start);
        parts.push_back(core.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 3) {
        return unexpected(
            fmt::format("`{}` is no semantic version: expected major.minor.patch", text));
    }
    const char* names[] = {"major", "minor", "patch"};
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        QUOR_TRY(value, number(parts[i], text, names[i]));
        *fields[i] = *value;
    }
    return version;
}

}  // namespace quor
