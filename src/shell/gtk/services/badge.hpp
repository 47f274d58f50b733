#pragma once

// The application's badge count on the desktop's launcher, announced with the launcher-entry
// signal that docks and launchers listen for. Where nothing listens, nothing is shown.
//
// Threading: any thread.

#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quor::shell::gtk {

// Shows `count` on the launcher entry of the application `identifier`; none removes it.
Result<void> publish_launcher_count(const std::string& identifier,
                                    std::optional<std::int64_t> count);

}  // namespace quor::shell::gtk
