#include "shell/gtk/services/notifications.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "shell/gtk/main_thread.hpp"

#include <libnotify/notify.h>

namespace quor::shell::gtk {

using platform::gtk::GErrorHolder;
using platform::gtk::GObjectPtr;

namespace {

// "Default" is the system's usual notification sound, a name no freedesktop sound theme has: a
// server told to play it plays nothing. The theme's own name for that sound stands in for it.
std::string sound_theme_name(const std::string& sound) {
    return sound == "Default" ? "message-new-instant" : sound;
}

}  // namespace

LibnotifyNotificationPlugin::LibnotifyNotificationPlugin(MainThread& main_thread,
                                                         std::string application_name)
    : m_main_thread(main_thread), m_application_name(std::move(application_name)) {}

LibnotifyNotificationPlugin::~LibnotifyNotificationPlugin() {
    if (m_initialised) notify_uninit();
}

Result<void> LibnotifyNotificationPlugin::show(const Notification& notification) {
    return m_main_thread.query<void>([this, notification] { return show_here(notification); });
}

Result<void> LibnotifyNotificationPlugin::show_here(const Notification& notification) {
    if (!m_initialised) {
        if (!notify_init(m_application_name.c_str())) {
            return unexpected("the notification library cannot start");
        }
        m_initialised = true;
    }
    auto shown = GObjectPtr<NotifyNotification>::adopt(notify_notification_new(
        notification.title.c_str(), notification.body.empty() ? nullptr : notification.body.c_str(),
        notification.icon.empty() ? nullptr : notification.icon.c_str()));
    if (notification.sound) {
        notify_notification_set_hint(
            shown.get(), "sound-name",
            g_variant_new_string(sound_theme_name(*notification.sound).c_str()));
    } else {
        notify_notification_set_hint(shown.get(), "suppress-sound", g_variant_new_boolean(TRUE));
    }
    GErrorHolder error;
    if (!notify_notification_show(shown.get(), error.out())) {
        return unexpected(error.error_text());
    }
    return {};
}

}  // namespace quor::shell::gtk
