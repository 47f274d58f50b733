#pragma once

// The engine's own road to the notification service, made as dependable as the program's.
//
// The engine shows the notifications a site raises through its service worker itself, over this
// process's shared connection to the session bus. The first time, it asks the service for its
// capabilities and gives it 20 ms to answer; a later answer makes it drop its road for the rest of
// the process, and every later notification of a worker is lost without a trace. A service started
// on demand, or one in a busy session, is often that slow on its first call. So the engine's
// question never reaches the service: the bus daemon answers it at once, and the filter hands the
// engine the capabilities its notifications need (a body and the default action, which every
// service accepts whether it draws them or not). Its notifications then wait for the service as
// long as the program's own do.
//
// The engine names the application after its identifier and labels its action in words of its
// own, without the application's icon: the filter presents its notifications as the program
// presents its own (`NotificationLook`), so a service that groups by application keeps them
// together. It also reads the ids the service answers to the engine's Notify calls, so that a click
// on one of those can bring the application back.
//
// Threading: the filter runs on the bus's own thread; the ids are guarded.

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace quor::shell::gtk {

inline constexpr const char* k_notification_service = "org.freedesktop.Notifications";
inline constexpr const char* k_notification_path = "/org/freedesktop/Notifications";
// The click on the notification itself, which no service draws as a button.
inline constexpr const char* k_default_action = "default";
inline constexpr const char* k_default_action_label = "Open";

// How every notification of the application appears on the desktop, whoever raised it.
struct NotificationLook {
    std::string application_name;  // the product name
    // The application's desktop entry, without ".desktop"; also its icon's name in the icon theme.
    std::string desktop_entry;
};

class EngineRoad : public std::enable_shared_from_this<EngineRoad> {
  public:
    explicit EngineRoad(NotificationLook look) : m_look(std::move(look)) {}
    EngineRoad(const EngineRoad&) = delete;
    EngineRoad& operator=(const EngineRoad&) = delete;
    ~EngineRoad();

    // Filters `bus` (the process's shared connection) from now on. Main thread; once.
    void attach(GDBusConnection* bus);

    // Whether `id` is the service's id for one of the engine's notifications; it is forgotten.
    bool take(guint32 id);
    // Whether `id` is one of the engine's notifications; it stays known.
    bool knows(guint32 id);
    // The application's own notification with this id: not the engine's.
    void forget(guint32 id);

    // The Notify arguments `arguments` ((susssasa{sv}i)) as the application presents them: its
    // name, its icon, its action label and its desktop entry; the rest as it was. Floating.
    static GVariant* presented(GVariant* arguments, const NotificationLook& look);

  private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer data);
    GDBusMessage* outgoing(GDBusMessage* message);
    GDBusMessage* incoming(GDBusMessage* message);

    const NotificationLook m_look;
    GDBusConnection* m_bus = nullptr;  // held while filtered
    guint m_filter = 0;
    std::mutex m_mutex;
    std::set<guint32>
        m_capability_serials;            // questions the bus daemon answers in the service's place
    std::set<guint32> m_notify_serials;  // Notify calls not answered yet
    std::set<guint32> m_ids;
};

}  // namespace quor::shell::gtk
