#pragma once

// Protocol text (header names and values, MIME types, policy tokens) is ASCII and compared
// without regard to letter case; the locale has no say in it.

#include <string_view>

namespace quor {

// Without leading and trailing spaces, tabs and line breaks.
std::string_view trim_blanks(std::string_view text);

// Equal when letters are compared without their ASCII case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

}  // namespace quor
