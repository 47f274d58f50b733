#include "app/startup/run_events.hpp"

#include "app/invoke/download/running_downloads.hpp"

#include "app/window/last_url.hpp"
#include "app/window/main_window.hpp"
#include "app/window/new_windows.hpp"
#include "app/window/window_icon.hpp"

namespace quor {

void handle_second_instance(const SecondInstanceState& state, shell::App& app,
                            const std::vector<std::string>&, const std::string&) {
    if (state.multi_window) {
        open_new_window(app);
        return;
    }
    auto main_window = app.get_window(k_main_window_label);
    if (!main_window) return;
    state.visibility->visibility_settled.store(true);
    // Each step is tried whatever happened to the one before; none of their results matter.
    (void)main_window->unminimize();
    (void)main_window->show();
    reapply_window_icon(*main_window);
    (void)main_window->set_focus();
}

void handle_run_event(bool restore_last_url, shell::App& app, const shell::RunEvent& event) {
    if (event.kind != shell::RunEventKind::exit) return;
    // Every exit road ends here: a download cut short must not stay behind looking whole.
    if (auto running = app.state().find<invoke::RunningDownloads>()) running->abandon_all();
    if (restore_last_url) save_last_url(app);
}

}  // namespace quor
