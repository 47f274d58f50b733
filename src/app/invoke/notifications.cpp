#include "app/invoke/notifications.hpp"

#include "shell/app.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quor::invoke {

Result<void> validate_notification_id(std::string_view id) {
    if (id.empty() || id.size() > k_max_notification_id_len) {
        return unexpected(
            fmt::format("Notification id must be 1-{} characters", k_max_notification_id_len));
    }
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    };
    if (!std::all_of(id.begin(), id.end(), allowed)) {
        return unexpected("Notification id must be alphanumeric, '-' or '_'");
    }
    return {};
}

void bring_forward(shell::Window& window) {
    for (auto step :
         {&shell::Window::show, &shell::Window::unminimize, &shell::Window::set_focus}) {
        if (auto done = (window.*step)(); !done) {
            log_line("Failed to bring the window of a clicked notification forward: {}",
                     done.error());
            return;
        }
    }
}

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
    shell::Notification notification{params.title, params.body, params.icon, std::nullopt, {}};
    if (!params.silent) notification.sound = "Default";
    notification.activated = [window = std::weak_ptr<shell::Window>(caller)] {
        if (auto raised = window.lock()) bring_forward(*raised);
    };
    plugin->show(notification, [done = std::move(done)](Result<void> shown) {
        if (!shown) {
            done(unexpected(fmt::format("Failed to show notification: {}", shown.error())));
        } else {
            done(NotificationOutcome{});
        }
    });
}

Result<void> close_notification(std::string_view id) {
    return validate_notification_id(id);
}

}  // namespace quor::invoke
