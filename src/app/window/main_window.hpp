#pragma once

// The label of the application's main window: the first configured window, the one the tray, the
// activation shortcut, badges and the last URL act on, and the one capabilities name.

#include <string_view>

namespace quor {

inline constexpr std::string_view k_main_window_label = "quor";

}  // namespace quor
