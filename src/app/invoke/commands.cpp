/*
 * Carries out the short notification, view and application commands against the shell's App or one
 * of its Windows. Each returns a Result whose error text is what the calling page is told; a
 * missing plugin becomes such an error, not a skipped step. quit_app uses quit_window_state_flags
 * for what it saves, and reveal_download reads the LastDownload record kept in the app's state
 * store.
 */
#include "app/invoke/commands.hpp"

#include "app/invoke/download/last_download.hpp"
#include "app/window/multi_window_state.hpp"
#include "platform/webview.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quor::invoke {

Result<void> validate_notification_id(std::string_view id) {
    // Length is checked before content, so a 65-character id fails with the length message
    // whatever its characters are.
    if (id.empty() || id.size() > MAX_NOTIFICATION_ID_LEN) {
        return unexpected(
            fmt::format("Notification id must be 1-{} characters", MAX_NOTIFICATION_ID_LEN));
    }
    // Plain range comparisons accept only ASCII, so a byte of a multi-byte UTF-8 character never
    // passes.
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    };
    if (!std::all_of(id.begin(), id.end(), allowed)) {
        return unexpected("Notification id must be alphanumeric, '-' or '_'");
    }
    return {};
}

Result<NotificationOutcome> send_notification(shell::App& app, const NotificationParams& params) {
    if (auto valid = validate_notification_id(params.id); !valid) {
        return unexpected(valid.error());
    }
    shell::NotificationPlugin* plugin = app.notification_plugin();
    if (plugin == nullptr) {
        return unexpected("Failed to show notification: the notification plugin is not registered");
    }
    // The sound starts as none; only a notification that is not silent gets "Default".
    shell::Notification notification{params.title, params.body, params.icon, std::nullopt};
    if (!params.silent) notification.sound = "Default";
    if (auto shown = plugin->show(notification); !shown) {
        return unexpected(fmt::format("Failed to show notification: {}", shown.error()));
    }
    return NotificationOutcome{};
}

void update_theme_mode(shell::App& app, std::string_view mode) {
    // The comparison is exact: "Dark", "" or any other text gives light.
    const auto theme = mode == "dark" ? shell::Theme::dark : shell::Theme::light;
    for (const auto& [label, window] : app.windows()) {
        // One window that cannot follow does not keep the others from it.
        (void)window->set_theme(theme);
    }
}

Result<void> set_zoom(shell::Window& window, double percent) {
    // The percent becomes a factor and is clamped: 150 gives 1.5, 10 gives 0.1 and then 0.3, and
    // 500 gives 5.0 and then 2.0.
    const double factor = std::min(std::max(percent / 100.0, MIN_ZOOM_FACTOR), MAX_ZOOM_FACTOR);
    if (auto zoomed = window.set_zoom(factor); !zoomed) {
        return unexpected(fmt::format("Failed to set zoom: {}", zoomed.error()));
    }
    return {};
}

Result<void> webview_navigate(shell::Window& window, std::string_view action) {
    if (action == "reload") {
        // A reload that fails is still answered as success; only the log shows it.
        if (auto reloaded = window.reload(); !reloaded) {
            log_line("Failed to reload webview: {}", reloaded.error());
        }
        return {};
    }
    if (action == "back" || action == "forward") {
        // A history step has no result: a web view without history simply stays where it is.
        const bool back = action == "back";
        (void)window.with_webview([back](platform::WebView& webview) {
            (void)(back ? webview.go_back() : webview.go_forward());
        });
        return {};
    }
    return unexpected(
        fmt::format("Unknown webview_navigate action '{}' (expected reload|back|forward)", action));
}

std::uint32_t quit_window_state_flags(shell::App& app) {
    namespace flags = shell::window_state_flags;
    // Only the first configured window decides full screen; with no MultiWindowState or an empty
    // window list it is left out.
    std::uint32_t saved =
        flags::size | flags::position | flags::maximized | flags::visible | flags::decorations;
    const auto state = app.state().find<MultiWindowState>();
    if (state && !state->quor_config.windows.empty() &&
        state->quor_config.windows.front().fullscreen) {
        saved |= flags::fullscreen;
    }
    return saved;
}

void quit_app(shell::App& app) {
    // Without a window state plugin nothing is saved. A failed save is ignored, so the exit always
    // follows.
    if (shell::WindowStatePlugin* plugin = app.window_state_plugin()) {
        (void)plugin->save_window_state(quit_window_state_flags(app));
    }
    app.exit(0);
}

Result<void> reveal_download(shell::App& app) {
    const auto last = app.state().find<LastDownload>();
    // A missing record and a record with no path both give the same error.
    const auto path = last ? last->path() : std::nullopt;
    if (!path) return unexpected("No finished download to show");
    shell::OpenerPlugin* opener = app.opener_plugin();
    if (opener == nullptr) return unexpected("The opener plugin is not registered");
    // The opener's own result, success or error text, is the answer.
    return opener->reveal_item_in_dir(*path);
}

}  // namespace quor::invoke
