#pragma once

// System notifications through the desktop's notification server (libnotify).
//
// Threading: show() may be called from any thread; libnotify is used on the main thread only.

#include "shell/plugins.hpp"

namespace quor::shell::gtk {

class MainThread;

class LibnotifyNotificationPlugin final : public NotificationPlugin {
  public:
    LibnotifyNotificationPlugin(MainThread& main_thread, std::string application_name);
    ~LibnotifyNotificationPlugin() override;

    Result<void> show(const Notification& notification) override;

  private:
    Result<void> show_here(const Notification& notification);

    MainThread& m_main_thread;
    std::string m_application_name;
    bool m_initialised = false;
};

}  // namespace quor::shell::gtk
