#pragma once

// A URL's host as it is written inside an authority ("host[:port]"): an IPv6 address goes in
// square brackets, so its colons cannot be read as the port separator.

#include <string>
#include <string_view>

namespace quor {

inline std::string authority_host(std::string_view host) {
    if (host.find(':') == std::string_view::npos || host.starts_with('[')) return std::string(host);
    return "[" + std::string(host) + "]";
}

}  // namespace quor
