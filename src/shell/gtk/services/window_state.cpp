#include "shell/gtk/services/window_state.hpp"

#include "shell/gtk/app.hpp"
#include "shell/gtk/window.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor::shell::gtk {

namespace flags = window_state_flags;

// Follows one window's changes; lives as long as its widget.
struct GtkWindowStatePlugin::Tracker {
    std::weak_ptr<Seen> seen;
    std::string label;
    GtkWindow* window = nullptr;
    guint pending = 0;  // the idle source that takes in the reports received

    ~Tracker() {
        if (pending) g_source_remove(pending);
    }
};

namespace {

// Only an X11 window knows its position: elsewhere (Wayland) the compositor keeps it, the
// window reads 0,0 or its own shadow and cannot move itself.
bool positions_known(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

GtkWindowStatePlugin::GtkWindowStatePlugin(App& app, WindowStatePluginSpec spec)
    : m_app(app), m_spec(std::move(spec)) {}

Result<std::filesystem::path> GtkWindowStatePlugin::file() const {
    QUOR_TRY(folder, m_app.paths().app_config_dir());
    return *folder / m_spec.filename.value_or(k_default_window_state_file);
}

bool GtkWindowStatePlugin::denied(const std::string& label) const {
    return std::find(m_spec.denylist.begin(), m_spec.denylist.end(), label) !=
           m_spec.denylist.end();
}

void GtkWindowStatePlugin::window_created(const std::string& label, GtkWindow* window,
                                          const std::optional<LogicalSize>& minimum) {
    QUOR_MAIN_THREAD_ONLY();
    if (denied(label)) return;
    const bool skipped =
        std::find(m_spec.skip_initial_state.begin(), m_spec.skip_initial_state.end(), label) !=
        m_spec.skip_initial_state.end();
    std::optional<WindowState> restored;
    if (!skipped && m_spec.state_flags != 0) {
        if (auto path = file()) {
            auto saved = load_window_states(*path);
            if (!saved) {
                // A damaged file must never keep the application from starting.
                log_line("Ignoring the window-state file {}: {}", path->string(), saved.error());
            } else if (auto found = saved->find(label); found != saved->end()) {
                restore(window, found->second, minimum);
                restored = found->second;
            }
        }
    }
    // The X server carries out a move or resize later: until it reports back, the window has
    // the state just restored.
    auto initial = measure(window, std::nullopt);
    initial.positioned = positions_known(window);
    if (restored) initial = merge_window_state(initial, *restored, m_spec.state_flags);
    {
        std::lock_guard lock(m_seen->mutex);
        m_seen->states.insert_or_assign(label, initial);
        m_seen->unsaved = true;
    }
    auto* tracker = new Tracker{m_seen, label, window};
    g_object_set_data_full(G_OBJECT(window), "quor-window-state", tracker,
                           [](gpointer data) { delete static_cast<Tracker*>(data); });
    // Before GtkWindow's own handlers: its configure-event handler ends the emission, so a
    // handler connected after it never runs.
    g_signal_connect(window, "configure-event", G_CALLBACK(on_changed), tracker);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_changed), tracker);
}

namespace {

std::vector<MonitorArea> monitor_areas(GtkWindow* window) {
    std::vector<MonitorArea> areas;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        const std::int64_t scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        areas.push_back({area.x * scale, area.y * scale, area.width * scale, area.height * scale});
    }
    return areas;
}

}  // namespace

void GtkWindowStatePlugin::restore(GtkWindow* window, const WindowState& state,
                                   const std::optional<LogicalSize>& minimum) const {
    QUOR_MAIN_THREAD_ONLY();
    const std::uint32_t wanted = m_spec.state_flags;
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    const auto monitors = monitor_areas(window);
    auto smallest_side = [&](double window_minimum) {
        const double side = std::max(static_cast<double>(k_smallest_restored_side), window_minimum);
        return static_cast<std::uint32_t>(std::ceil(side * scale));
    };
    const PixelSize smallest{smallest_side(minimum ? minimum->width : 0),
                             smallest_side(minimum ? minimum->height : 0)};
    const PixelSize grip{k_restored_grip * static_cast<std::uint32_t>(scale),
                         k_restored_grip * static_cast<std::uint32_t>(scale)};
    const auto placement = restorable_placement(state, monitors, smallest, grip);
    // Decorations are the window's own, as the configuration builds it: nothing in a running
    // window changes them, so a saved value can only be one an older configuration made.
    if ((wanted & flags::size) && placement.size) {
        gtk_window_resize(window, static_cast<int>(state.width) / scale,
                          static_cast<int>(state.height) / scale);
    }
    if ((wanted & flags::position) && placement.position && positions_known(window)) {
        // A maximised window comes back where it was before it was maximised.
        gtk_window_move(window, static_cast<int>(placement.x / scale),
                        static_cast<int>(placement.y / scale));
    }
    if ((wanted & flags::maximized) && state.maximized) {
        // Maximised only once it is on the screen at its own size and place: a window mapped
        // maximised leaves some window managers (icewm) nothing else to return to, and
        // un-maximising it would keep it as large.
        g_signal_connect(window, "map-event", G_CALLBACK(&GtkWindowStatePlugin::maximize_on_map),
                         nullptr);
    }
    if ((wanted & flags::fullscreen) && state.fullscreen) gtk_window_fullscreen(window);
    if (wanted & flags::visible) {
        if (state.visible) {
            gtk_widget_show(GTK_WIDGET(window));
        } else {
            gtk_widget_hide(GTK_WIDGET(window));
        }
    }
}

gboolean GtkWindowStatePlugin::maximize_on_map(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(
        widget, reinterpret_cast<gpointer>(&GtkWindowStatePlugin::maximize_on_map), nullptr);
    gtk_window_maximize(GTK_WINDOW(widget));
    return FALSE;
}

WindowState GtkWindowStatePlugin::measure(GtkWindow* window,
                                          const std::optional<WindowState>& before) {
    QUOR_MAIN_THREAD_ONLY();
    GtkWidget* widget = GTK_WIDGET(window);
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    GdkWindow* native = gtk_widget_get_window(widget);
    const GdkWindowState native_state = native ? gdk_window_get_state(native) : GdkWindowState{};
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    const WindowReport now{x * scale,
                           y * scale,
                           static_cast<std::uint32_t>(std::max(0, width * scale)),
                           static_cast<std::uint32_t>(std::max(0, height * scale)),
                           (native_state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
                           (native_state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
                           gtk_widget_get_visible(widget) != FALSE,
                           gtk_window_get_decorated(window) != FALSE};
    return follow_window_report(before.value_or(WindowState{}), now, positions_known(window));
}

gboolean GtkWindowStatePlugin::on_changed(GtkWidget*, GdkEvent*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* tracker = static_cast<Tracker*>(data);
    // Some window managers (icewm, fluxbox) report a maximised or full-screen window's new
    // geometry before its new state: measured at once, the maximised geometry would read as the
    // window's normal one. Both reports come in one go, so the window is measured once the
    // reports received are all taken in.
    if (tracker->pending == 0)
        tracker->pending = g_idle_add(&GtkWindowStatePlugin::take_in, tracker);
    return FALSE;  // others may want the event too
}

gboolean GtkWindowStatePlugin::take_in(gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* tracker = static_cast<Tracker*>(data);
    tracker->pending = 0;
    auto seen = tracker->seen.lock();
    // A window being hidden or destroyed keeps the state it had on screen; windows hidden on
    // purpose are measured again when saved.
    if (!seen || !gtk_widget_get_mapped(GTK_WIDGET(tracker->window))) return G_SOURCE_REMOVE;
    std::lock_guard lock(seen->mutex);
    auto found = seen->states.find(tracker->label);
    std::optional<WindowState> before;
    if (found != seen->states.end()) before = found->second;
    seen->states.insert_or_assign(tracker->label, measure(tracker->window, before));
    seen->unsaved = true;
    return G_SOURCE_REMOVE;
}

Result<void, MainThreadError> GtkWindowStatePlugin::measure_open_windows() {
    return m_app.main_thread().ask<void>([this]() -> Result<void> {
        for (const auto& [label, window] : m_app.windows()) {
            auto* native = static_cast<Window&>(*window).gtk_window();
            if (!native || denied(label)) continue;
            std::lock_guard lock(m_seen->mutex);
            auto found = m_seen->states.find(label);
            if (found == m_seen->states.end()) continue;
            // Geometry comes from the server's reports; these two change without one.
            const bool visible = gtk_widget_get_visible(GTK_WIDGET(native)) != FALSE;
            const bool decorated = gtk_window_get_decorated(native) != FALSE;
            if (found->second.visible != visible || found->second.decorated != decorated) {
                found->second.visible = visible;
                found->second.decorated = decorated;
                m_seen->unsaved = true;
            }
        }
        return {};
    });
}

Result<void> GtkWindowStatePlugin::save_window_state(std::uint32_t wanted) {
    QUOR_TRY(path, file());
    // After the loop has ended the last states seen are all there is.
    if (auto measured = measure_open_windows(); !measured && !measured.error().loop_ended) {
        return unexpected(std::move(measured).error().message);
    }
    std::lock_guard lock(m_seen->mutex);
    auto states = load_window_states(*path);
    if (!states) states = WindowStates{};  // a damaged file is replaced
    for (const auto& [label, current] : m_seen->states) {
        if (denied(label)) continue;
        std::optional<WindowState> previous;
        if (auto found = states->find(label); found != states->end()) previous = found->second;
        states->insert_or_assign(label, merge_window_state(previous, current, wanted));
    }
    auto stored = store_window_states(*path, *states);
    if (stored) m_seen->unsaved = false;
    return stored;
}

Result<void> GtkWindowStatePlugin::save_at_exit() {
    if (auto measured = measure_open_windows(); !measured) {
        return unexpected(std::move(measured).error().message);
    }
    {
        std::lock_guard lock(m_seen->mutex);
        if (!m_seen->unsaved) return {};
    }
    return save_window_state(k_all_window_state_flags);
}

}  // namespace quor::shell::gtk
