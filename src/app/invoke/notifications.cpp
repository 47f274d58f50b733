#include "app/invoke/notifications.hpp"

#include "shell/app.hpp"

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

Result<NotificationOutcome> send_notification(shell::App& app, const NotificationParams& params) {
    if (auto valid = validate_notification_id(params.id); !valid) {
        return unexpected(valid.error());
    }
    shell::NotificationPlugin* plugin = app.notification_plugin();
    if (plugin == nullptr) {
        return unexpected("Failed to show notification: the notification plugin is not registered");
    }
    shell::Notification notification{params.title, params.body, params.icon, std::nullopt};
    if (!params.silent) notification.sound = "Default";
    if (auto shown = plugin->show(notification); !shown) {
        return unexpected(fmt::format("Failed to show notification: {}", shown.error()));
    }
    return NotificationOutcome{};
}

Result<void> close_notification(std::string_view id) {
    return validate_notification_id(id);
}

}  // namespace quor::invoke
