#include "shell/gtk/x11_connection.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <mutex>
#include <utility>

namespace quor::shell::gtk {

namespace {

// The X window another client destroyed: GDK's teardown of it (freeing the picture it drew with,
// for one) draws errors about what the server has freed already. They are dropped until the loop
// has handled the destruction.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != DestroyNotify) return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return GDK_FILTER_CONTINUE;
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, event->xdestroywindow.window);
    // Ours that we destroyed ourselves is marked destroyed already.
    if (!window || gdk_window_is_destroyed(window)) return GDK_FILTER_CONTINUE;
    gdk_x11_display_error_trap_push(display);
    // GDK's events come before idle work: by then the destruction has been handled.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            gdk_x11_display_error_trap_pop_ignored(static_cast<GdkDisplay*>(data));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(display), g_object_unref);
    return GDK_FILTER_CONTINUE;
}

struct ConnectionLoss {
    std::mutex mutex;
    std::function<void(const std::string&)> report;  // guarded by mutex
    std::string display;                             // set once lost
    bool lost = false;
    bool reported = false;
};

ConnectionLoss& connection_loss() {
    static auto* loss = new ConnectionLoss;  // used by Xlib until the process ends
    return *loss;
}

// Main loop: hands the loss to the handler, once.
gboolean report_loss(gpointer) {
    auto& loss = connection_loss();
    std::function<void(const std::string&)> report;
    std::string display;
    {
        std::lock_guard lock(loss.mutex);
        if (!loss.lost || loss.reported || !loss.report) return G_SOURCE_REMOVE;
        loss.reported = true;
        report = loss.report;
        display = loss.display;
    }
    report(display);
    return G_SOURCE_REMOVE;
}

// Xlib's report of a lost connection, on whichever thread used it. GDK's own handler ends the
// process on the spot; this one lets the call that failed return (Xlib then answers every further
// call on the connection at once, as failed) and has the main loop report the loss.
int on_io_error(Display*) {
    return 0;
}

void after_io_error(Display* display, void*) {
    const char* name = display ? DisplayString(display) : nullptr;
    display_connection_lost(name ? name : "");
}

}  // namespace

void display_connection_lost(const std::string& display) {
    auto& loss = connection_loss();
    {
        std::lock_guard lock(loss.mutex);
        if (loss.lost) return;
        loss.lost = true;
        loss.display = display;
    }
    g_idle_add_full(G_PRIORITY_HIGH, &report_loss, nullptr, nullptr);
}

bool is_display_connection_lost() {
    auto& loss = connection_loss();
    std::lock_guard lock(loss.mutex);
    return loss.lost;
}

void on_display_connection_lost(std::function<void(const std::string& display)> on_lost) {
    auto& loss = connection_loss();
    bool pending = false;
    {
        std::lock_guard lock(loss.mutex);
        loss.report = std::move(on_lost);
        pending = loss.lost && !loss.reported && loss.report;
    }
    // Lost before anyone listened.
    if (pending) g_idle_add_full(G_PRIORITY_HIGH, &report_loss, nullptr, nullptr);
}

void watch_x11_connection() {
    static bool installed = false;
    if (std::exchange(installed, true)) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    gdk_window_add_filter(nullptr, &on_x_event, nullptr);
    XSetIOErrorHandler(&on_io_error);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &after_io_error, nullptr);
}

}  // namespace quor::shell::gtk
