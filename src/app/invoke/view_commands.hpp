#pragma once

// Commands a page uses on its own view: zoom, theme, reload and history steps, title bar colour.
// All but update_theme_mode run in place on the main thread; update_theme_mode runs as a task.

#include "util/result.hpp"

#include <cstdint>
#include <string_view>

namespace quor::shell {
class App;
class Window;
}  // namespace quor::shell

namespace quor::invoke {

inline constexpr double k_min_zoom_factor = 0.3;
inline constexpr double k_max_zoom_factor = 2.0;

// percent / 100, kept within 0.3 and 2.0. The page remembers its zoom; nothing is kept here.
Result<void> set_zoom(shell::Window& window, double percent);

// Every window follows the theme one page reports: dark for exactly "dark", light for anything
// else. A window that cannot follow does not keep the others from it.
void update_theme_mode(shell::App& app, std::string_view mode);

// "reload", "back" or "forward". A failed reload is logged and still answered with success; a
// history step has no result.
Result<void> webview_navigate(shell::Window& window, std::string_view action);

// The title bar follows the window theme on this platform: the colour is read and changes nothing.
void set_title_bar_color(shell::Window& window, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue);

}  // namespace quor::invoke
