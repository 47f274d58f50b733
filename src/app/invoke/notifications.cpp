/*
 * Checks notification ids, shows notifications through the app's notification plugin and withdraws
 * them. Ids and tags are prefixed with the window's label before they reach the plugin, so equal
 * ids from two windows' pages stay separate notifications, and close_notification withdraws by the
 * same prefixed key. The click callback holds its window only weakly, tells the page through a
 * script, then brings the window forward.
 */
#include "app/invoke/notifications.hpp"

#include "shell/app.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quor::invoke {

Result<void> validate_notification_id(std::string_view id) {
    // Emptiness and length are checked before any character is looked at.
    if (id.empty() || id.size() > k_max_notification_id_len) {
        return unexpected(
            fmt::format("Notification id must be 1-{} characters", k_max_notification_id_len));
    }
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    };
    // For example "a.b" fails on the dot, while "msg_1-x" passes.
    if (!std::all_of(id.begin(), id.end(), allowed)) {
        return unexpected("Notification id must be alphanumeric, '-' or '_'");
    }
    return {};
}

void bring_forward(shell::Window& window) {
    // Member function pointers called in order; the first failure is logged and ends the walk, so
    // a window that could not be shown is neither unminimised nor focused.
    for (auto step :
         {&shell::Window::show, &shell::Window::unminimize, &shell::Window::set_focus}) {
        if (auto done = (window.*step)(); !done) {
            log_line("Failed to bring the window of a clicked notification forward: {}",
                     done.error());
            return;
        }
    }
}

namespace {

// The page's ids and tags are its own: another window's page may use the same.
std::string in_window(const shell::Window& window, std::string_view name) {
    // Label and name are joined by a newline: label "main" and id "n1" give "main\nn1".
    return fmt::format("{}\n{}", window.label(), name);
}

// The page script's entry for a click the desktop reports (page_events/10-notifications.js).
std::string click_script(const std::string& id) {
    // JSON-encoding turns the id into a quoted, escaped JavaScript string literal.
    const std::string quoted = nlohmann::json(id).dump();
    // The typeof test keeps the script from throwing when the page has no click handler installed.
    return fmt::format(
        "typeof window.__quorNotificationClick === 'function' && "
        "window.__quorNotificationClick({});",
        quoted);
}

}  // namespace

void send_notification(shell::App& app, const std::shared_ptr<shell::Window>& caller,
                       const NotificationParams& params, NotificationSent done) {
    if (auto valid = validate_notification_id(params.id); !valid) {
        done(unexpected(valid.error()));
        return;
    }
    shell::NotificationPlugin* plugin = app.notification_plugin();
    if (plugin == nullptr) {
        done(unexpected("Failed to show notification: the notification plugin is not registered"));
        return;
    }
    shell::Notification notification{params.title, params.body, params.icon, std::nullopt,
                                     {},           {},          {}};
    if (!params.silent) notification.sound = "Default";
    notification.key = in_window(*caller, params.id);
    if (!params.tag.empty()) notification.tag = in_window(*caller, params.tag);
    // A weak pointer, so a pending notification does not keep a closed window alive; a click after
    // the window is gone does nothing.
    notification.activated = [window = std::weak_ptr<shell::Window>(caller), id = params.id] {
        auto raised = window.lock();
        if (!raised) return;
        // The page hears of the click before the window comes forward, so the focus that follows
        // is no click of its own.
        if (auto told = raised->eval(click_script(id)); !told) {
            log_line("Failed to tell the page of a notification's click: {}", told.error());
        }
        bring_forward(*raised);
    };
    // done is moved into the plugin's callback, so the outcome reaches the caller only from there.
    plugin->show(notification, [done = std::move(done)](Result<void> shown) {
        if (!shown) {
            done(unexpected(fmt::format("Failed to show notification: {}", shown.error())));
        } else {
            done(NotificationOutcome{true, false});
        }
    });
}

Result<void> close_notification(shell::App& app, const shell::Window& caller, std::string_view id) {
    // A bad id returns its error before anything is withdrawn; with no plugin registered the call
    // still succeeds.
    QUOR_TRY(valid, validate_notification_id(id));
    if (shell::NotificationPlugin* plugin = app.notification_plugin()) {
        plugin->withdraw(in_window(caller, id));
    }
    return {};
}

}  // namespace quor::invoke
