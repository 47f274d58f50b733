/*
 * Compiles and matches shell-style glob patterns against whole labels. compile scans the pattern
 * once and refuses a trailing backslash or an unclosed set, so matching can assume every `[` has
 * its closing bracket and every `\` has a next character. match_from walks pattern and text
 * together. On a mismatch it returns to the last `*` and lets that star take one more text
 * character.
 */
#include "shell/glob_pattern.hpp"

#include <fmt/format.h>

namespace quor::shell {

namespace {

// Length of the set starting at `pattern[at] == '['`, closing bracket included; 0 when unclosed.
std::size_t set_length(std::string_view pattern, std::size_t at) {
    std::size_t i = at + 1;
    if (i < pattern.size() && pattern[i] == '!') ++i;
    // A `]` right after the opening (or after `!`) is a member, not the end.
    if (i < pattern.size() && pattern[i] == ']') ++i;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == ']') return i - at + 1;
    }
    return 0;
}

bool set_matches(std::string_view set, char c) {
    // set is "[...]" with at least one member.
    std::size_t i = 1;
    bool negated = false;
    if (set[i] == '!') {
        negated = true;
        ++i;
    }
    const std::size_t end = set.size() - 1;
    bool found = false;
    // `first` keeps a `]` in the first member slot as a member. For "[]a]", end is 3 and c is `]`,
    // so the literal branch finds it.
    for (bool first = true; i < end; first = false) {
        if (!first && set[i] == ']') break;
        const char low = set[i];
        // A range needs its upper bound before the closing bracket. For "[a-]", end is 3 and i+2
        // is 3, so `a` and `-` are both plain members.
        if (i + 2 < end && set[i + 1] == '-') {
            if (c >= low && c <= set[i + 2]) found = true;
            i += 3;
        } else {
            if (c == low) found = true;
            ++i;
        }
    }
    // A `!` set inverts the result.
    return found != negated;
}

bool match_from(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    // Position after the last `*` and the text position it was tried at, for backtracking.
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                star = ++p;
                star_text = t;
                continue;
            }
            if (c == '?') {
                ++p;
                ++t;
                continue;
            }
            if (c == '[') {
                const auto length = set_length(pattern, p);
                // A set that fails falls through to backtracking, like a literal mismatch.
                if (set_matches(pattern.substr(p, length), text[t])) {
                    p += length;
                    ++t;
                    continue;
                }
            } else {
                const bool escaped = c == '\\';
                const char literal = escaped ? pattern[p + 1] : c;
                if (literal == text[t]) {
                    p += escaped ? 2 : 1;
                    ++t;
                    continue;
                }
            }
        }
        // With no `*` seen, the first mismatch is final; otherwise the star swallows one more
        // character and matching resumes after it.
        if (star == std::string_view::npos) return false;
        p = star;
        t = ++star_text;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match empty text, so "quor-*" matches "quor-".
    return p == pattern.size();
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (i + 1 == pattern.size()) {
                return unexpected(
                    fmt::format("Pattern `{}`: a trailing `\\` escapes nothing", pattern));
            }
            // The escaped character is skipped, so `\[` never opens a set.
            ++i;
        } else if (pattern[i] == '[') {
            const auto length = set_length(pattern, i);
            if (length == 0) {
                return unexpected(
                    fmt::format("Pattern `{}`: the `[` at {} is never closed", pattern, i));
            }
            // The whole set is skipped, so a `\` inside brackets is a member rather than an
            // escape, as in matching.
            i += length - 1;
        }
    }
    return GlobPattern(std::string(pattern));
}

bool GlobPattern::matches(std::string_view text) const {
    return match_from(m_pattern, text);
}

}  // namespace quor::shell
