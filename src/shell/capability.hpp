#pragma once

// A capability document: which web views (by label pattern) and which pages (the application's own
// origin, or remote URL patterns) may call the commands its permissions allow.

#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::shell {

struct CapabilityDocument {
    std::string identifier;
    std::string description;
    // Applies to pages of the application's own origin.
    bool local = true;
    std::vector<std::string> windows;      // window label patterns
    std::vector<std::string> webviews;     // web-view label patterns
    std::vector<std::string> remote_urls;  // URL patterns of remote pages it applies to
    // Permission references: "allow-x" (the application's own manifest), "ns:id", "ns:default".
    std::vector<std::string> permissions;
    std::optional<std::vector<std::string>> platforms;  // none: every platform
};

// Reads a capability document (JSON). "$schema" is ignored; an unknown key, a missing
// "identifier" or "permissions", or a value of the wrong type is an error naming it.
Result<CapabilityDocument> read_capability(std::string_view json);

}  // namespace quor::shell
