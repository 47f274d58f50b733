#include "shell/gtk/asked_window_state.hpp"

#include "util/main_thread_check.hpp"

#include <gdk/gdkx.h>

#include <utility>

namespace quor::shell::gtk {

AskedWindowState::AskedWindowState(GtkWindow* window) : m_window(window) {
    QUOR_MAIN_THREAD_ONLY();
    m_state_changed = platform::gtk::connect_signal(window, "window-state-event", &on_state, this);
    m_mapped = platform::gtk::connect_signal(window, "map-event", &on_map, this);
}

AskedWindowState::~AskedWindowState() {
    QUOR_MAIN_THREAD_ONLY();
    settle(m_maximized);
    settle(m_fullscreen);
}

AskedWindowState::Pending& AskedWindowState::pending(GdkWindowState state) {
    return state == GDK_WINDOW_STATE_FULLSCREEN ? m_fullscreen : m_maximized;
}

const AskedWindowState::Pending& AskedWindowState::pending(GdkWindowState state) const {
    return state == GDK_WINDOW_STATE_FULLSCREEN ? m_fullscreen : m_maximized;
}

std::optional<bool> AskedWindowState::asked(GdkWindowState state) const {
    QUOR_MAIN_THREAD_ONLY();
    return pending(state).on;
}

bool AskedWindowState::someone_answers(GdkWindowState state) const {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(m_window));
    // Until the window is on screen GDK notes the state itself, or the manager takes it as the
    // window's first state when it maps it.
    if (!native || !gdk_window_is_visible(native) || !GDK_IS_X11_WINDOW(native)) return true;
    const char* hint = state == GDK_WINDOW_STATE_FULLSCREEN ? "_NET_WM_STATE_FULLSCREEN"
                                                            : "_NET_WM_STATE_MAXIMIZED_VERT";
    return gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(native),
                                               gdk_atom_intern_static_string(hint)) != FALSE;
}

void AskedWindowState::ask(GdkWindowState state, bool on) {
    QUOR_MAIN_THREAD_ONLY();
    Pending& asked = pending(state);
    if (!asked.on) {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(m_window));
        const bool now = native ? (gdk_window_get_state(native) & state) != 0
                                : (state == GDK_WINDOW_STATE_MAXIMIZED &&
                                   gtk_window_is_maximized(m_window) != FALSE);
        // Already so: the manager reports no change, and none is needed.
        if (now == on) return;
    }
    if (!someone_answers(state)) {
        settle(asked);
        return;
    }
    asked.on = on;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (native && gdk_window_is_visible(native)) start_deadline(asked);
}

void AskedWindowState::start_deadline(Pending& asked) {
    if (asked.deadline != 0) g_source_remove(asked.deadline);
    // The source goes before this object does (settle), so the pointer stays good.
    asked.deadline = g_timeout_add(
        static_cast<guint>(k_answer_time.count()),
        +[](gpointer data) -> gboolean {
            auto* declined = static_cast<Pending*>(data);
            declined->deadline = 0;
            declined->on.reset();
            return G_SOURCE_REMOVE;
        },
        &asked);
}

void AskedWindowState::settle(Pending& asked) {
    asked.on.reset();
    if (asked.deadline != 0) g_source_remove(std::exchange(asked.deadline, 0));
}

gboolean AskedWindowState::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<AskedWindowState*>(data);
    for (const GdkWindowState state : {GDK_WINDOW_STATE_MAXIMIZED, GDK_WINDOW_STATE_FULLSCREEN}) {
        Pending& asked = self->pending(state);
        // An answer to an earlier request (maximised, then at once restored) is not this one's.
        if (asked.on && (event->changed_mask & state) &&
            ((event->new_window_state & state) != 0) == *asked.on) {
            self->settle(asked);
        }
    }
    return FALSE;
}

gboolean AskedWindowState::on_map(GtkWidget*, GdkEvent*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<AskedWindowState*>(data);
    // Asked before the window was on screen: the manager has its chance to answer from now on.
    for (Pending* asked : {&self->m_maximized, &self->m_fullscreen}) {
        if (asked->on && asked->deadline == 0) self->start_deadline(*asked);
    }
    return FALSE;
}

}  // namespace quor::shell::gtk
