#pragma once

// The short commands besides the downloads: notifications, view and application commands.

#include "app/invoke/records.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quor::shell {
class App;
class Window;
}  // namespace quor::shell

namespace quor::invoke {

inline constexpr std::size_t MAX_NOTIFICATION_ID_LEN = 64;
inline constexpr double MIN_ZOOM_FACTOR = 0.3;
inline constexpr double MAX_ZOOM_FACTOR = 2.0;

// 1 to 64 bytes of ASCII letters, digits, "-" and "_"; the length is tested first.
Result<void> validate_notification_id(std::string_view id);
Result<NotificationOutcome> send_notification(shell::App& app, const NotificationParams& params);

// Every window follows the theme one page reports: dark for exactly "dark", else light.
void update_theme_mode(shell::App& app, std::string_view mode);
// percent / 100, kept within 0.3 and 2.0.
Result<void> set_zoom(shell::Window& window, double percent);
// "reload", "back" or "forward"; a failed reload is logged, not answered.
Result<void> webview_navigate(shell::Window& window, std::string_view action);
// What quit_app saves: size, position, maximized, visible and decorations (31), and full screen
// too (63) when the first window is configured full screen.
std::uint32_t quit_window_state_flags(shell::App& app);
// Saves the window state of every window, then asks the shell to exit with status 0.
void quit_app(shell::App& app);
// Shows the last file `download_file` saved in its folder.
Result<void> reveal_download(shell::App& app);

}  // namespace quor::invoke
