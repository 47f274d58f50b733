#pragma once

// Commands a page uses on the application as a whole: quitting, and showing the last download.
// Both run in place on the main thread.

#include "util/result.hpp"

#include <cstdint>

namespace quor::shell {
class App;
}

namespace quor::invoke {

// What an explicit save before quitting keeps: size, position, maximized, visible and decorations
// (31), and full screen as well (63) when the first window is configured full screen. The tray's
// quit item saves with the same set.
std::uint32_t window_state_save_flags(shell::App& app);

// Saves the state of every window (a failed save does not stop the exit), then asks the shell to
// end the application with status 0.
void quit_app(shell::App& app);

// Shows the last file download_file saved, selected in its folder. The opener's errors (a file
// moved or deleted since) pass through unchanged.
Result<void> reveal_download(shell::App& app);

}  // namespace quor::invoke
