#pragma once

// The engine's own notifications. Pages here get notifications from the program's page script,
// which says "granted" to them; a site that raises them through its service worker
// (registration.showNotification) goes to the engine instead, which refuses unless its own
// permission was given. It is given to exactly the origins whose pages may raise notifications
// through the program (the command check allows them `send_notification`). What the engine then
// shows for a page goes through the notification plugin, as the program's notifications do;
// service-worker notifications belong to no page, and the engine shows those itself.
//
// Threading: main thread only.

#include "shell/plugins.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace quor::shell::gtk {

// The origins ("scheme://host[:port]") that may raise notifications, as things are now.
using NotifyingOrigins = std::function<std::vector<std::string>()>;

// Gives the engine of `context` its permission for the origins `origins` answers, whenever the
// engine asks (as it starts a web process).
void grant_notification_permissions(WebKitWebContext* context, NotifyingOrigins origins);

// Answers a page's request for the engine's notification permission: allowed or denied. False
// for a request of another kind, which is left to the engine.
bool answer_notification_permission(WebKitPermissionRequest* request, bool allowed);

// Shows a notification the engine raised for a page through `plugin`, with the sound the
// program's notifications have; a click on it tells the engine (the page's click event) and runs
// `bring_forward`.
void show_engine_notification(NotificationPlugin& plugin, WebKitNotification* notification,
                              std::function<void()> bring_forward);

}  // namespace quor::shell::gtk
