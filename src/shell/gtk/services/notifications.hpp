#pragma once

// System notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
//
// The page gives the icon as a web address, which the service cannot load: the plugin fetches it
// on a worker (small, quick, without cookies) and hands the service the decoded image instead;
// a notification whose icon cannot be had is shown without one. The service is called
// asynchronously, so one that never answers holds up nothing but its own notification.
//
// Threading: show() may be called from any thread; icons are fetched and decoded on the runtime's
// workers; the bus is used from the main thread, where `shown` runs.

#include "platform/http_client.hpp"
#include "shell/plugins.hpp"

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
                              std::string application_name);
    ~DesktopNotificationPlugin() override;

    void show(const Notification& notification, NotificationShown shown) override;

  private:
    struct Delivery;
    // The icon as image data for the service, or nothing when it cannot be had. On a worker.
    void attach_icon(Delivery& delivery);
    void deliver(std::shared_ptr<Delivery> delivery);
    Result<platform::HttpClient*> http_client();

    MainThread& m_main_thread;
    shell::Runtime& m_runtime;
    std::string m_application_name;
    std::mutex m_http_mutex;
    std::unique_ptr<platform::HttpClient> m_http;
};

}  // namespace quor::shell::gtk
