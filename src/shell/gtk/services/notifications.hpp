#pragma once

// System notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
//
// The page gives the icon as a web or data: address, which the service cannot load: the plugin
// fetches (small, quick, without cookies) or decodes it and hands the service the image instead;
// a notification whose icon cannot be had is shown without one. The service is called
// asynchronously, so one that never answers holds up nothing but its own notification.
//
// A notification whose click does something carries the default action; the service's report of
// it runs the click on the main thread. Every notification names the application's desktop entry.
//
// The engine shows the notifications a site raises through its service worker registration
// itself, over this process's own connection to the session bus, and tells no one of them or of
// their clicks. The plugin keeps that road open and presents those notifications as its own
// (engine_road.hpp); a default action the service reports on one of them runs the engine-click
// handler. The engine still hears the click itself (the worker's notificationclick).
//
// Threading: show() may be called from any thread; icons are fetched and decoded on a few threads
// of the plugin's own (a slow icon server must not hold up the runtime's short tasks); the bus is
// used from the main thread, where `shown` runs.

#include "platform/http_client.hpp"
#include "shell/gtk/services/engine_road.hpp"
#include "shell/plugins.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quor::shell {
class Runtime;
}

namespace quor::shell::gtk {

class MainThread;

class DesktopNotificationPlugin final : public NotificationPlugin {
  public:
    DesktopNotificationPlugin(MainThread& main_thread, shell::Runtime& runtime,
                              NotificationLook look);
    ~DesktopNotificationPlugin() override;

    void show(const Notification& notification, NotificationShown shown) override;
    void withdraw(const std::string& key) override;

    // From now on, a click (the default action, not a dismissal) on a notification the engine of
    // this process shows itself runs `clicked`, on the main thread. Main thread; once, before
    // the engine shows any.
    void follow_engine_notifications(std::function<void()> clicked);

  private:
    struct Delivery;
    struct Keys;
    struct Clicks;
    // Hands the delivery to an icon thread, or queues it for one; false when too many wait.
    bool queue_icon(std::shared_ptr<Delivery> delivery);
    // An icon thread: delivers `delivery`, then the waiting ones, until none is left.
    void fetch_icons(std::shared_ptr<Delivery> delivery);
    // The icon as image data for the service, or nothing when it cannot be had. On an icon thread.
    void attach_icon(Delivery& delivery);
    void deliver(std::shared_ptr<Delivery> delivery);
    Result<platform::HttpClient*> http_client();

    MainThread& m_main_thread;
    shell::Runtime& m_runtime;
    const NotificationLook m_look;
    std::shared_ptr<Clicks> m_clicks;  // main thread
    std::mutex m_http_mutex;
    std::unique_ptr<platform::HttpClient> m_http;
    std::mutex m_icons_mutex;
    int m_icon_fetches = 0;  // icon threads running
    std::deque<std::shared_ptr<Delivery>> m_icons_waiting;
};

}  // namespace quor::shell::gtk
