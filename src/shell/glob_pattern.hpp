#pragma once

// Label patterns of capabilities ("quor", "quor-*"): shell-style globs over the whole label.
// `*` matches any run of characters, `?` one character, `[abc]`, `[a-z]` and `[!abc]` one of a
// set; `\` makes the next character literal. Labels are matched byte by byte, case-sensitively.

#include "util/result.hpp"

#include <string>
#include <string_view>

namespace quor::shell {

class GlobPattern {
  public:
    // Refuses an unclosed `[` (a `]` first in a set is a member) and a trailing `\`.
    static Result<GlobPattern> compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& text() const { return m_pattern; }
    bool operator==(const GlobPattern& other) const { return m_pattern == other.m_pattern; }

  private:
    explicit GlobPattern(std::string pattern) : m_pattern(std::move(pattern)) {}
    std::string m_pattern;
};

}  // namespace quor::shell
