#pragma once

// The options of a window as the compact JSON object pages read as `window.quorConfig`.

#include "app/config/quor_config.hpp"

#include <string>

namespace quor {

// All thirty keys in declaration order, no whitespace; an absent title is null.
std::string write_window_config(const WindowConfig& window);

}  // namespace quor
