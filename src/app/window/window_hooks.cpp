#include "app/window/window_hooks.hpp"

#include "app/window/main_window.hpp"

#include <string_view>

#include "app/window/last_url.hpp"
#include "app/window/visibility.hpp"
#include "shell/app.hpp"
#include "util/log.hpp"

namespace quor {

namespace {

// The scheme of an absolute URL text, in any letter case.
bool has_about_scheme(std::string_view url) {
    constexpr std::string_view k_about = "about:";
    if (url.size() < k_about.size()) return false;
    for (std::size_t i = 0; i < k_about.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != k_about[i]) return false;
    }
    return true;
}

}  // namespace

void handle_page_load(const PageLoadHookState& state, shell::Window& webview,
                      const shell::PageLoadPayload& payload) {
    if (payload.event != shell::PageLoadEvent::finished) return;
    // The blank page a window waits on before its first navigation never shows it.
    if (has_about_scheme(payload.url)) return;
    const std::string& label = webview.label();
    shell::App& app = webview.app();
    if (label == k_main_window_label) {
        if (state.restore_last_url) remember_last_url(app);
        if (state.start_hidden) return;
        if (auto window = app.get_window(label)) show_main_window_once(window, state.visibility);
    } else if (label.starts_with("quor-")) {
        if (auto window = app.get_window(label)) show_window(*window);
    }
}

void handle_window_event(const WindowEventHookState& state, shell::Window& window,
                         shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEventKind::close_requested) return;
    if (window.label() != k_main_window_label) return;
    if (state.restore_last_url) save_last_url(window.app());
    if (!state.hide_on_close) return;
    state.visibility->visibility_settled.store(true);
    shell::App& app = window.app();
    if (auto handle = app.get_window(window.label())) {
        if (app.tray_shows().value_or(true)) {
            hide_on_close_task(handle);
        } else {
            // Hidden with no tray icon to bring it back, the user would take the application
            // for closed: it stays in the task bar instead.
            log_line("No system tray shows the tray icon: closing minimises the window");
            minimize_on_close_task(handle);
        }
    }
    event.prevent_close();
}

}  // namespace quor
