#pragma once

// Small UTF-8 helpers for texts that arrive from pages and the environment.

#include <string>
#include <string_view>

namespace quor {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` without the Unicode White_Space characters at both ends. Ill-formed bytes are never
// white space, so they stop the trimming like any other character.
std::string_view trim_unicode_whitespace(std::string_view text);

// `text` without the Unicode format controls (general category Cf: bidirectional overrides and
// isolates, zero-width characters, the byte order mark...), which change how a text reads without
// showing. Ill-formed bytes are kept as they are.
std::string remove_format_controls(std::string_view text);

}  // namespace quor
