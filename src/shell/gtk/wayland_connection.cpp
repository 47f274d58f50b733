#include "shell/gtk/wayland_connection.hpp"

#include "shell/gtk/x11_connection.hpp"

#include <dlfcn.h>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <utility>

namespace quor::shell::gtk {

namespace {

// Watches the compositor's socket ahead of GDK's event source. The main loop prepares and checks
// sources by priority and stops at the first priority that has one ready: once the socket is
// closed this source is ready for good, so GDK's source (GDK_PRIORITY_EVENTS) is never prepared,
// checked or dispatched again, and the application's exit road runs in the turns that follow.
constexpr int k_priority = GDK_PRIORITY_EVENTS - 1;

struct Watch {
    GSource source;
    GPollFD poll;
    wl_display* connection;
    bool lost;
};

bool socket_closed(int fd) {
    pollfd probe{fd, 0, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR)) != 0;
}

gboolean prepare(GSource* source, gint* timeout) {
    auto* watch = reinterpret_cast<Watch*>(source);
    *timeout = -1;
    // Closed while the last turn was dispatched: GDK's prepare would flush into it and end the
    // process before any poll tells.
    if (!watch->lost && socket_closed(watch->poll.fd)) watch->lost = true;
    return watch->lost;
}

gboolean check(GSource* source) {
    auto* watch = reinterpret_cast<Watch*>(source);
    if (watch->poll.revents & (G_IO_HUP | G_IO_ERR)) watch->lost = true;
    return watch->lost;
}

// GDK's source may have been left holding a prepared read when this source took the turn, and
// libwayland then has every later reader (GTK's flush as its main loop ends, a roundtrip while the
// windows go) wait for that read for ever. Once the connection is in its error state, those calls
// fail at once instead. Requests are written until the connection's buffer must be flushed into
// the closed socket: that failure is what puts it there.
// (The callback's interface is looked up rather than named: naming the library's data would have
// the executable export a copy of it.)
void enter_error_state(wl_display* connection) {
    const auto* callback_interface =
        static_cast<const wl_interface*>(dlsym(RTLD_DEFAULT, "wl_callback_interface"));
    if (!callback_interface) return;
    auto* display = reinterpret_cast<wl_proxy*>(connection);
    constexpr int k_enough_requests = 1 << 16;  // far more than fit in the buffer
    for (int i = 0; i < k_enough_requests && wl_display_get_error(connection) == 0; ++i) {
        // wl_display.sync, whose callback is never waited for.
        wl_proxy* callback = wl_proxy_marshal_flags(display, WL_DISPLAY_SYNC, callback_interface,
                                                    wl_proxy_get_version(display), 0, nullptr);
        if (callback) wl_proxy_destroy(callback);
    }
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    auto* watch = reinterpret_cast<Watch*>(source);
    // Ready for good from now on (see k_priority); reported once.
    if (!std::exchange(watch->poll.events, 0)) return G_SOURCE_CONTINUE;
    g_source_remove_poll(source, &watch->poll);
    enter_error_state(watch->connection);
    const char* name = g_getenv("WAYLAND_DISPLAY");
    display_connection_lost(name ? name : "wayland-0");
    return G_SOURCE_CONTINUE;
}

GSourceFuncs k_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

void watch_wayland_connection() {
    static bool installed = false;
    if (std::exchange(installed, true)) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return;
    wl_display* connection = gdk_wayland_display_get_wl_display(display);
    // Lives as long as the process: GDK's source must never run after a loss, even while the
    // application tears down.
    GSource* source = g_source_new(&k_funcs, sizeof(Watch));
    auto* watch = reinterpret_cast<Watch*>(source);
    watch->connection = connection;
    watch->poll.fd = wl_display_get_fd(connection);
    watch->poll.events = G_IO_HUP | G_IO_ERR;
    watch->lost = false;
    g_source_add_poll(source, &watch->poll);
    g_source_set_priority(source, k_priority);
    g_source_set_name(source, "Quor Wayland connection watch");
    g_source_attach(source, nullptr);
}

}  // namespace quor::shell::gtk
