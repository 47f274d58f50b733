#pragma once

// Which remote origins may call the native commands: one URL pattern per configured web window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace quor {

// A window's start URL taken apart by the URL parser: scheme, host as it serialises it (an IPv6
// address in square brackets) and the port when the URL names one.
struct OriginParts {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
};

// "scheme://host[:port]/*" in URL-pattern syntax. The host's colons are escaped (an unescaped
// colon would start a named group); a host holding another pattern metacharacter is refused
// rather than escaped, since no real host name holds one.
Result<std::string> remote_origin_pattern(const OriginParts& origin);

// Appends the pattern unless the list has it already, so the list keeps first occurrences.
void append_unique_pattern(std::vector<std::string>& patterns, std::string pattern);

}  // namespace quor
