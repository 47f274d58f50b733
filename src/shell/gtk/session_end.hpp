#pragma once

// The ends of a session that the application does not start itself: a termination signal (a
// logout or shutdown sends SIGTERM, a terminal SIGINT or SIGHUP), the session bus going away and
// the connection to the display lost (the X server ended, a dropped `ssh -X`).
// Each is reported once, with its cause, so the application can take its own exit road and keep
// the user's place; once one has been reported, a further signal ends the process at once, as
// the default action of that signal does.
//
// Threading: made, used and destroyed on the main thread; the report runs from the main loop.

#include "platform/gtk/glib_handles.hpp"

#include <gio/gio.h>

#include <array>
#include <functional>
#include <string>

namespace quor::shell::gtk {

class SessionEnd {
  public:
    using Handler = std::function<void(const std::string& cause)>;

    explicit SessionEnd(Handler on_end);
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

  private:
    struct Watch {
        SessionEnd* owner = nullptr;
        int signal = 0;
        guint source = 0;
    };

    static gboolean on_signal(gpointer watch);
    static void on_bus_closed(GDBusConnection*, gboolean remote_peer_vanished, GError* error,
                              gpointer self);
    void end(const std::string& cause);
    // Gives the signals back their default action: the next one ends the process.
    void release_signals();

    Handler m_on_end;
    std::array<Watch, 3> m_watches;
    platform::gtk::GObjectPtr<GDBusConnection> m_bus;
    gulong m_closed_handler = 0;
    bool m_ended = false;
};

}  // namespace quor::shell::gtk
