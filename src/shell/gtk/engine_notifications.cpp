/*
 * Links the engine's notification permission and notification display to the program. The allowed
 * origins are read anew each time the engine asks for them, and permission requests are answered
 * only when they are notification requests. Notifications the engine raises are rebuilt as the
 * program's own and passed to the notification plugin, and clicks go back to the engine.
 */
#include "shell/gtk/engine_notifications.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

namespace quor::shell::gtk {

using platform::gtk::GObjectPtr;

namespace {

using OriginList = platform::gtk::GListOf<WebKitSecurityOrigin, webkit_security_origin_unref>;

// Builds a fresh list from what the origin function answers now, so each web process start sees
// the current origins; OriginList unrefs the origins and frees the list when this handler returns.
void on_initialize_permissions(WebKitWebContext* context, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    const auto& origins = *static_cast<NotifyingOrigins*>(data);
    GList* allowed = nullptr;
    for (const auto& origin : origins()) {
        allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
    }
    const OriginList held(allowed);
    webkit_web_context_initialize_notification_permissions(context, held.get(), nullptr);
}

}  // namespace

void grant_notification_permissions(WebKitWebContext* context, NotifyingOrigins origins) {
    QUOR_MAIN_THREAD_ONLY();
    // The heap copy of the function lives as long as the connection: the destroy notify deletes it
    // when the handler is disconnected or the context goes away.
    g_signal_connect_data(
        context, "initialize-notification-permissions", G_CALLBACK(&on_initialize_permissions),
        new NotifyingOrigins(std::move(origins)),
        [](gpointer data, GClosure*) { delete static_cast<NotifyingOrigins*>(data); },
        GConnectFlags{});
}

bool answer_notification_permission(WebKitPermissionRequest* request, bool allowed) {
    QUOR_MAIN_THREAD_ONLY();
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return false;
    if (allowed) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return true;
}

void show_engine_notification(NotificationPlugin& plugin, WebKitNotification* notification,
                              std::function<void()> bring_forward) {
    QUOR_MAIN_THREAD_ONLY();
    Notification shown;
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    shown.title = title ? title : "";
    shown.body = body ? body : "";
    // The engine tells neither the icon nor whether the page asked for silence.
    shown.sound = "Default";
    // The closure holds its own reference to the notification, so a click arriving later still
    // reaches a live object.
    shown.activated = [held = GObjectPtr<WebKitNotification>::retain(notification),
                       bring_forward = std::move(bring_forward)] {
        webkit_notification_clicked(held.get());
        bring_forward();
    };
    // A failure is only logged, and the engine is not told of it.
    plugin.show(shown, [](Result<void> outcome) {
        if (!outcome) log_line("Failed to show a notification of the page: {}", outcome.error());
    });
}

}  // namespace quor::shell::gtk
