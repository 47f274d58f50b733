#pragma once

// System-wide shortcuts where the display is not X11 (Wayland): the desktop portal's
// GlobalShortcuts interface binds them for the application, in a session of its own, each with the
// configured keys as its preferred trigger (the desktop may let the user confirm or change them).
// The portal reports a press as Activated and the release as Deactivated.
//
// Threading: register_shortcut() may be called from any thread and binds on the main thread.
// The handler runs on the main thread, for presses and releases alike.

#include "platform/gtk/glib_handles.hpp"
#include "shell/plugins.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

namespace quor::shell {
class App;
}

namespace quor::shell::gtk {

class MainThread;

// The trigger the portal takes for a shortcut ("CTRL+ALT+q"), or the reason there is none.
Result<std::string> portal_trigger(const Shortcut& shortcut);

class PortalGlobalShortcutPlugin final : public GlobalShortcutPlugin {
  public:
    // Fails where no desktop portal on the session bus offers GlobalShortcuts.
    static Result<std::unique_ptr<PortalGlobalShortcutPlugin>> create(
        shell::App& app, MainThread& main_thread, GlobalShortcutHandler handler);
    ~PortalGlobalShortcutPlugin() override;

    // Answers once the shortcut is handed to the portal's session; the desktop binds it later
    // (and may ask the user first), and says so in the log when it does not.
    Result<void> register_shortcut(const Shortcut& shortcut) override;

  private:
    struct Bound {
        std::string id;
        Shortcut shortcut;
        std::string trigger;
    };

    PortalGlobalShortcutPlugin(shell::App& app, MainThread& main_thread,
                               GlobalShortcutHandler handler,
                               platform::gtk::GObjectPtr<GDBusConnection> bus);
    Result<void> add_here(const Shortcut& shortcut);
    void create_session();
    void bind_shortcuts();
    // Calls `method` of the portal with a request handle of `token`; the Response signal of that
    // request goes to `on_response`.
    using ResponseHandler = void (*)(PortalGlobalShortcutPlugin*, guint32, GVariant*);
    void request(const char* method, GVariant* parameters, const std::string& token,
                 ResponseHandler on_response);
    static void on_session_created(PortalGlobalShortcutPlugin* self, guint32 response,
                                   GVariant* results);
    static void on_bound(PortalGlobalShortcutPlugin* self, guint32 response, GVariant* results);
    static void on_shortcut_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* signal, GVariant* parameters, gpointer self);

    shell::App& m_app;
    MainThread& m_main_thread;
    GlobalShortcutHandler m_handler;
    platform::gtk::GObjectPtr<GDBusConnection> m_bus;
    platform::gtk::GObjectPtr<GCancellable> m_cancellable;
    platform::gtk::BusRegistration m_activated;
    platform::gtk::BusRegistration m_deactivated;
    struct Pending;  // a request whose Response is still to come
    std::vector<std::unique_ptr<Pending>> m_pending;
    std::string m_session;  // the session's object path, once the portal made it
    bool m_session_asked = false;
    std::vector<Bound> m_shortcuts;
    unsigned m_tokens = 0;
};

}  // namespace quor::shell::gtk
