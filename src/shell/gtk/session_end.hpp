#pragma once

// The ends of a session that the application does not start itself: a termination signal (a
// logout or shutdown sends SIGTERM, a terminal SIGINT or SIGHUP), the session bus going away and
// the connection to the display lost (the X server ended, a dropped `ssh -X`).
// Each is reported once, with its cause, so the application can take its own exit road and keep
// the user's place; once one has been reported, a further signal ends the process at once, as
// the default action of that signal does.
//
// The watches are set as the process starts, before the application is built, so that a signal
// that comes while it starts up is reported too, from the loop's first turn, instead of ending the
// process by the signal's default action; they answer before other work of that turn.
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

    SessionEnd();
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // Reports to `on_end` from now on; an end that came before it is reported at once.
    void report_to(Handler on_end);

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
    std::string m_cause;  // of an end that came with nobody to report to
    std::array<Watch, 3> m_watches;
    platform::gtk::GObjectPtr<GDBusConnection> m_bus;
    gulong m_closed_handler = 0;
    bool m_ended = false;
};

}  // namespace quor::shell::gtk
