#pragma once

// Tray icons for D-Bus panels: our own StatusNotifierItem on the session bus, with its menu
// exported through libdbusmenu, and the watch on the session's StatusNotifierWatcher that says
// whether a panel (a tray host) is there to show it.
//
// A panel reports a left click on the item as `Activate`, which an app indicator never passes
// on; hence an item of our own. The icon goes over the bus as pixel data, so nothing is written
// to disk.
//
// Threading: main thread only; every callback runs on the main thread.

#include "platform/gtk/glib_handles.hpp"
#include "shell/image.hpp"
#include "shell/tray.hpp"
#include "shell/tray_road.hpp"
#include "util/result.hpp"

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace quor::shell::gtk {

// Follows the session's StatusNotifierWatcher: its owner coming and going, and the hosts it
// announces. `changed` runs whenever the road or the publication of the tracker may have moved.
class TrayHostWatch {
  public:
    explicit TrayHostWatch(std::function<void()> changed);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    const TrayHostTracker& tracker() const { return m_tracker; }
    // The session bus, or none when the session has no bus.
    GDBusConnection* bus() const { return m_bus.get(); }

  private:
    static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);
    static void on_vanished(GDBusConnection*, const gchar*, gpointer data);
    static void on_host_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* signal, GVariant*, gpointer data);
    void read_hosts();

    std::function<void()> m_changed;
    TrayHostTracker m_tracker;
    platform::gtk::GObjectPtr<GDBusConnection> m_bus;
    platform::gtk::GObjectPtr<GCancellable> m_cancellable;
    platform::gtk::BusRegistration m_watch;
    platform::gtk::BusRegistration m_host_registered;
    platform::gtk::BusRegistration m_host_unregistered;
};

// What a panel asks of an item. All run on the main thread.
struct StatusNotifierHandlers {
    std::function<void(MouseButton)> click;  // Activate: left; SecondaryActivate: middle
    // A panel that leaves the menu to the item, at this point of the screen.
    std::function<void(int x, int y)> context_menu;
    std::function<void(std::size_t)> menu_item;  // the index of the chosen menu entry
};

// One item exported on the bus (the item at its own object path, its menu below it).
class StatusNotifierItem {
  public:
    // `serial` makes the object path unique within the process.
    static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus, unsigned serial,
                                                              std::string id, std::string title,
                                                              const std::optional<Image>& icon,
                                                              const std::vector<MenuItem>& menu,
                                                              StatusNotifierHandlers handlers);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Announces the item to the watcher that owns its name now; `refused` runs with the
    // watcher's error if it turns the item down.
    void register_with_watcher(std::function<void(const std::string&)> refused);
    // Tells panels the item is not to be shown (they drop it at once); for an item on its way out.
    void withdraw();

  private:
    StatusNotifierItem(GDBusConnection* bus, std::string path, std::string id, std::string title,
                       StatusNotifierHandlers handlers);
    Result<void> export_item(const std::optional<Image>& icon);
    void export_menu(const std::vector<MenuItem>& menu);

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer data);
    GVariant* property(const std::string& name) const;

    platform::gtk::GObjectPtr<GDBusConnection> m_bus;
    std::string m_path;
    std::string m_id;
    std::string m_title;
    StatusNotifierHandlers m_handlers;
    bool m_active = true;
    platform::gtk::GVariantPtr m_pixmaps;
    platform::gtk::GObjectPtr<GCancellable> m_cancellable;
    platform::gtk::BusRegistration m_object;
    platform::gtk::GObjectPtr<DbusmenuServer> m_menu_server;
    platform::gtk::GObjectPtr<DbusmenuMenuitem> m_menu_root;
    std::vector<platform::gtk::SignalConnection> m_menu_signals;
};

}  // namespace quor::shell::gtk
