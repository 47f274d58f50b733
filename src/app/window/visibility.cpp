/*
 * Carries out showing, hiding and closing of windows, mostly by spawning work on the app's
 * runtime. The main window's automatic reveal is guarded by the shared settled flag, so whichever
 * comes first, page load or delayed fallback, wins alone. A further window's fallback is guarded
 * only by its own visibility. The toggle inspects the current windows to choose between hiding all
 * and showing all.
 */
#include "app/window/visibility.hpp"

#include "app/window/main_window.hpp"
#include "app/window/window_icon.hpp"

namespace quor {

void show_main_window_once(std::shared_ptr<shell::Window> window,
                           std::shared_ptr<WindowVisibilityState> state) {
    // The exchange is what makes a page load on the main thread and the fallback on a worker
    // reveal the window once between them.
    if (state->visibility_settled.exchange(true)) return;
    shell::Runtime& runtime = window->app().runtime();
    // The window is moved into the task, which keeps it alive until the reveal runs.
    runtime.spawn([window = std::move(window)] { reveal_window(*window); });
}

void reveal_window(shell::Window& window) {
    (void)window.show();
    reapply_window_icon(window);
}

void fallback_show_main_window(std::shared_ptr<shell::Window> window,
                               std::shared_ptr<WindowVisibilityState> state) {
    shell::Runtime& runtime = window->app().runtime();
    // The flag is checked when the delay ends, not now: if the page loaded meanwhile, the flag is
    // already set and the fallback does nothing.
    runtime.spawn_after(k_fallback_show_delay,
                        [window = std::move(window), state = std::move(state)]() mutable {
                            show_main_window_once(std::move(window), std::move(state));
                        });
}

void fallback_show_window(std::shared_ptr<shell::Window> window) {
    shell::Runtime& runtime = window->app().runtime();
    runtime.spawn_after(k_fallback_show_delay,
                        [window = std::move(window)] { show_window(*window); });
}

void show_window(shell::Window& window) {
    if (window.is_visible().value_or(true)) return;
    (void)window.show();
    reapply_window_icon(window);
    (void)window.set_focus();
}

void hide_all_windows(shell::App& app) {
    for (auto& [label, window] : app.windows()) (void)window->hide();
}

void show_all_windows(shell::App& app) {
    // auto makes a copy of the window map, so the loop and the focus lookup below see the same
    // set.
    auto windows = app.windows();
    for (auto& [label, window] : windows) {
        (void)window->unminimize();
        (void)window->show();
        reapply_window_icon(*window);
    }
    // With no windows there is nothing to focus, and begin() could not be dereferenced.
    if (windows.empty()) return;
    auto main = windows.find(std::string(k_main_window_label));
    // The main window is found by its label; without it, the first window in map order gets the
    // focus.
    auto& focused = main != windows.end() ? main->second : windows.begin()->second;
    (void)focused->set_focus();
}

void toggle_app_visibility(shell::App& app) {
    bool any_shown = false;
    {
        auto windows = app.windows();
        for (auto& [label, window] : windows) {
            // A failed visibility query counts as hidden, and a failed minimised query as not
            // minimised. So one window that is visible but minimised leaves any_shown false, and
            // the toggle shows and restores everything.
            if (window->is_visible().value_or(false) && !window->is_minimized().value_or(false)) {
                any_shown = true;
                break;
            }
        }
    }
    if (any_shown) {
        hide_all_windows(app);
    } else {
        show_all_windows(app);
    }
}

void hide_on_close_task(std::shared_ptr<shell::Window> window) {
    shell::Runtime& runtime = window->app().runtime();
    runtime.spawn([window = std::move(window)] {
        (void)window->minimize();
        (void)window->hide();
    });
}

void minimize_on_close_task(std::shared_ptr<shell::Window> window) {
    shell::Runtime& runtime = window->app().runtime();
    runtime.spawn([window = std::move(window)] { (void)window->minimize(); });
}

}  // namespace quor
