#pragma once

// Showing, hiding and toggling windows. The main window and further windows built from the
// configuration start hidden; the main window is shown automatically exactly once (its first page
// load or a 3-second fallback, whichever comes first) unless the user has already decided about
// visibility, which `visibility_settled` records.
//
// Threading: the plain functions may run on the main thread or on a worker (window operations are
// carried to the main thread by the shell); the *_task and fallback functions spawn work on the
// application's runtime and return at once.

#include <chrono>
#include <memory>

#include "app/window/visibility_state.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace quor {

inline constexpr std::chrono::milliseconds k_fallback_show_delay{3000};

// The first automatic show of the main window: only the first caller of all (page load, fallback)
// reveals it; after any user action on visibility nobody does.
void show_main_window_once(std::shared_ptr<shell::Window> window,
                           std::shared_ptr<WindowVisibilityState> state);
// Show, then the window icon again (whatever the show answered).
void reveal_window(shell::Window& window);
// Spawn a task that shows the main window once after the fallback delay.
void fallback_show_main_window(std::shared_ptr<shell::Window> window,
                               std::shared_ptr<WindowVisibilityState> state);
// Spawn a task that shows a further window after the fallback delay, if it is still hidden.
void fallback_show_window(std::shared_ptr<shell::Window> window);

// Shows one window if it is hidden, with its icon and the focus. A failed visibility query counts
// as visible, so a window we cannot ask about is left alone.
void show_window(shell::Window& window);
void hide_all_windows(shell::App& app);
// Restores and shows every window and focuses the main one (or the first when there is none).
void show_all_windows(shell::App& app);
// Hides everything when some window is visible and not minimised, otherwise shows everything.
void toggle_app_visibility(shell::App& app);
// Spawn a task that minimises, then hides the window (the main window's hide on close).
void hide_on_close_task(std::shared_ptr<shell::Window> window);
// The same close where no tray icon could bring a hidden window back: minimises only.
void minimize_on_close_task(std::shared_ptr<shell::Window> window);

}  // namespace quor
