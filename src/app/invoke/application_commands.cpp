#include "app/invoke/application_commands.hpp"

#include "app/invoke/download/last_download.hpp"
#include "app/startup/tray.hpp"
#include "app/window/multi_window_state.hpp"
#include "shell/app.hpp"

namespace quor::invoke {

std::uint32_t window_state_save_flags(shell::App& app) {
    // The window list is never empty once the application runs; the check only keeps a broken
    // state from reading past it.
    const auto state = app.state().find<MultiWindowState>();
    const bool fullscreen = state && !state->quor_config.windows.empty() &&
                            state->quor_config.windows.front().fullscreen;
    return ::quor::window_state_save_flags(fullscreen);
}

void quit_when_pages_agree(shell::App& app, std::uint32_t flags) {
    app.ask_pages_to_close([weak = app.weak_from_this(), flags](bool agreed) {
        auto live = weak.lock();
        if (!agreed || !live) return;
        if (shell::WindowStatePlugin* plugin = live->window_state_plugin()) {
            (void)plugin->save_window_state(flags);
        }
        live->exit(0);
    });
}

void quit_app(shell::App& app) {
    quit_when_pages_agree(app, window_state_save_flags(app));
}

void reveal_download(shell::App& app, shell::ItemRevealed done) {
    const auto last = app.state().find<LastDownload>();
    // The lock is held only while the path is copied, never while the file manager is asked.
    const auto path = last ? last->path() : std::nullopt;
    if (!path) return done(unexpected("No finished download to show"));
    shell::OpenerPlugin* opener = app.opener_plugin();
    if (opener == nullptr) return done(unexpected("The opener plugin is not registered"));
    opener->reveal_item_in_dir(*path, std::move(done));
}

}  // namespace quor::invoke
