#pragma once

#include <optional>
#include <string_view>

namespace quor::embedded {

// Files compiled into the executable, looked up by their path in the repository
// ("src/inject/find.js", "capabilities/capability.json", "png/...").
std::optional<std::string_view> resource(std::string_view path);

// The two documents of the application being built; each application executable defines them
// in its own generated unit.
std::string_view quor_json();
std::string_view shell_conf_json();

}  // namespace quor::embedded
