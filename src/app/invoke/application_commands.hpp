#pragma once

// Commands a page uses on the application as a whole: quitting, and showing the last download.
// Both start in place on the main thread.

#include "shell/plugins.hpp"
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

// Quitting as the user asks for it: every page first gets its chance to keep unsaved work (see
// shell::App::ask_pages_to_close). Once all agreed, saves the state of every window with `flags`
// (a failed save does not stop the exit) and asks the shell to end the application with status
// 0; when one page keeps its window open, nothing happens. Returns before the pages answered.
void quit_when_pages_agree(shell::App& app, std::uint32_t flags);

// quit_when_pages_agree with window_state_save_flags.
void quit_app(shell::App& app);

// Shows the last file download_file saved, selected in its folder, and returns before the file
// manager has answered: `done` runs once with the outcome (see shell::OpenerPlugin). The opener's
// errors (a file moved or deleted since) pass through unchanged.
void reveal_download(shell::App& app, shell::ItemRevealed done);

}  // namespace quor::invoke
