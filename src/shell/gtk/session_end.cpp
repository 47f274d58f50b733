#include "shell/gtk/session_end.hpp"

#include "shell/gtk/x11_connection.hpp"

#include <glib-unix.h>

#include <fmt/format.h>

#include <csignal>

namespace quor::shell::gtk {

namespace {

constexpr std::array<int, 3> k_signals = {SIGTERM, SIGINT, SIGHUP};

const char* signal_name(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

SessionEnd::SessionEnd(Handler on_end) : m_on_end(std::move(on_end)) {
    for (std::size_t i = 0; i < k_signals.size(); ++i) {
        m_watches[i].owner = this;
        m_watches[i].signal = k_signals[i];
        m_watches[i].source =
            g_unix_signal_add(k_signals[i], &SessionEnd::on_signal, &m_watches[i]);
    }
    // The shared session connection would end the process itself when the bus goes away (the bus
    // daemon stopped at logout, or killed): that must be this application's own exit instead.
    // Without a session bus there is nothing to watch.
    m_bus = platform::gtk::GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (m_bus) {
        g_dbus_connection_set_exit_on_close(m_bus.get(), FALSE);
        m_closed_handler =
            g_signal_connect(m_bus.get(), "closed", G_CALLBACK(&SessionEnd::on_bus_closed), this);
        // Closed before the handler was there: it would never be told.
        if (g_dbus_connection_is_closed(m_bus.get())) {
            on_bus_closed(m_bus.get(), TRUE, nullptr, this);
        }
    }
    // The display gone, the windows are gone from the user's sight; what they held (the last
    // address, the window state, partial downloads) is still the application's to settle.
    on_display_connection_lost([this](const std::string& display) {
        end(fmt::format("lost the connection to the display {}", display));
    });
}

SessionEnd::~SessionEnd() {
    on_display_connection_lost({});
    if (m_closed_handler != 0) g_signal_handler_disconnect(m_bus.get(), m_closed_handler);
    for (Watch& watch : m_watches) {
        if (watch.source != 0) g_source_remove(watch.source);
    }
}

gboolean SessionEnd::on_signal(gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // GLib removes the source once this returns.
    watch->source = 0;
    watch->owner->end(std::string("received ") + signal_name(watch->signal));
    return G_SOURCE_REMOVE;
}

void SessionEnd::on_bus_closed(GDBusConnection*, gboolean, GError*, gpointer self) {
    static_cast<SessionEnd*>(self)->end("the session bus closed");
}

void SessionEnd::end(const std::string& cause) {
    if (m_ended) return;
    m_ended = true;
    release_signals();
    if (m_on_end) m_on_end(cause);
}

void SessionEnd::release_signals() {
    for (Watch& watch : m_watches) {
        if (watch.source != 0) {
            g_source_remove(watch.source);
            watch.source = 0;
        }
        // GLib puts the default action back when its last watch of a signal goes; said here as
        // well, since a second signal must end the process even while the loop no longer turns.
        std::signal(watch.signal, SIG_DFL);
    }
}

}  // namespace quor::shell::gtk
