/*
 * Puts the set-up hook's work in a fixed order: the remote command capability first, so a bad web
 * window URL ends start-up before any state or window exists; then the shared state objects go
 * into the store; then the main window, the tray (or the removal of a leftover one) and the
 * shortcut. Last, the main window is shown, or, when starting hidden, showing waits until the
 * shell knows whether a tray is really visible. Any failing step returns its error and the later
 * steps do not run.
 */
#include "app/startup/setup_app.hpp"

#include "app/invoke/download/last_download.hpp"
#include "app/invoke/download/running_downloads.hpp"
#include "app/startup/activation_shortcut.hpp"
#include "app/startup/command_origins.hpp"
#include "app/startup/tray.hpp"
#include "app/window/main_window.hpp"
#include "app/window/multi_window_state.hpp"
#include "app/window/visibility.hpp"
#include "app/window/window_builder.hpp"
#include "shell/capability.hpp"
#include "shell/url_pattern.hpp"
#include "util/authority_host.hpp"
#include "util/embedded_resources.hpp"
#include "util/log.hpp"
#include "util/url.hpp"

#include <fmt/format.h>

namespace quor {

namespace {

// Web windows only. The first URL that does not parse, or whose pattern cannot be built or read
// back by the shell, ends the whole list with that error. The host goes through authority_host
// before the pattern is made. With no web window the list is empty.
Result<std::vector<std::string>> configured_origin_patterns(const QuorConfig& config) {
    std::vector<std::string> patterns;
    for (const WindowConfig& window : config.windows) {
        if (window.url_type != "web") continue;
        auto url = Url::parse(window.url);
        if (!url) return unexpected(fmt::format("Invalid URL {}: {}", window.url, url.error()));
        auto pattern = remote_origin_pattern(
            OriginParts{url->scheme(), authority_host(url->host()), url->port()});
        if (!pattern) return unexpected(pattern.error());
        // The capability keeps the text; parsing it here only makes sure the shell reads it.
        if (auto parsed = shell::RemoteUrlPattern::parse(*pattern); !parsed) {
            return unexpected(parsed.error());
        }
        // Patterns are collected through append_unique_pattern, so two windows on the same origin
        // do not add the same text twice.
        append_unique_pattern(patterns, std::move(*pattern));
    }
    return patterns;
}

}  // namespace

Result<void> add_remote_ipc_capability(shell::App& app, const QuorConfig& config) {
    QUOR_TRY(patterns, configured_origin_patterns(config));
    // No web origin means no capability, and the embedded template is not even looked up.
    if (patterns->empty()) return {};
    auto template_text = embedded::resource("capabilities/capability.json");
    if (!template_text) return unexpected("The capability template is not embedded");
    QUOR_TRY(capability, shell::read_capability(*template_text));
    // The template gives the permissions; the identifier, the remote flag and the URL list are
    // always set here, replacing what the template holds.
    capability->identifier = k_configured_origins_capability;
    capability->local = false;
    capability->remote_urls = std::move(*patterns);
    return app.add_capability(*capability);
}

Result<void> setup_app(SetupState state, shell::App& app) {
    if (auto added = add_remote_ipc_capability(app, state.config); !added) return added;

    app.state().manage(std::make_shared<invoke::LastDownload>());
    app.state().manage(std::make_shared<invoke::RunningDownloads>());
    auto multi_window_state = std::make_shared<MultiWindowState>();
    multi_window_state->app_config = state.shell_config;
    // MultiWindowState keeps its own copy of the configuration, because `state` is consumed by
    // this single run of the hook.
    multi_window_state->quor_config = copy_quor_config(state.config);
    app.state().manage(multi_window_state);

    QUOR_TRY(main_window, build_configured_window(app, state.config, state.shell_config,
                                                  std::string(k_main_window_label)));

    if (state.tray_enabled) {
        if (auto tray = build_tray(app, state.config, state.multi_window, state.fullscreen,
                                   state.visibility);
            !tray) {
            return tray;
        }
    } else {
        (void)app.remove_tray(k_context_tray_id);
    }

    // An empty shortcut text means no shortcut is registered.
    if (!state.activation_shortcut.empty()) {
        register_activation_shortcut(app, state.activation_shortcut, state.visibility);
    }

    if (!state.start_hidden) {
        fallback_show_main_window(*main_window, state.visibility);
    } else {
        // Started in the tray with no tray to show the icon, the application would run with
        // nothing of it on the screen.
        app.when_tray_known(
            [window = *main_window, visibility = state.visibility, &app](bool shows) {
                // The callback captures `app` by reference, so it relies on the application
                // outliving the tray check. `shows` true means the tray icon is there, so the
                // window stays hidden.
                if (shows) {
                    // No window will show to tell the launcher that the application has started.
                    app.startup_complete();
                    return;
                }
                log_line("No system tray to start in: the window is shown instead");
                show_main_window_once(window, visibility);
            });
    }
    return {};
}

}  // namespace quor
