#pragma once

// What a window was asked to become (maximised, full screen) until the window manager answers.
//
// GTK reports a window's state as the window manager last described it, and the manager acts on a
// request some time after it was made: a caller that maximises and then asks whether the window
// is maximised would be told "no", and a "maximise unless maximised" toggle would maximise twice.
// Until the manager reports the asked state, the request stands for the state. A manager that
// declines a request says nothing at all: a request it has not answered within k_answer_time of
// the window being on screen no longer stands. Where nobody will answer (an X server without a
// window manager that knows the state), nothing stands but what GTK reports.
//
// Threading: main thread only, like the window it watches.

#include "platform/gtk/glib_handles.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <optional>

namespace quor::shell::gtk {

class AskedWindowState {
  public:
    static constexpr std::chrono::milliseconds k_answer_time{2000};

    explicit AskedWindowState(GtkWindow* window);
    ~AskedWindowState();
    AskedWindowState(const AskedWindowState&) = delete;
    AskedWindowState& operator=(const AskedWindowState&) = delete;

    // Notes a request for `state` (GDK_WINDOW_STATE_MAXIMIZED or _FULLSCREEN) to be `on`; call it
    // right before handing the request to GTK.
    void ask(GdkWindowState state, bool on);
    // The state asked and not answered yet, if any.
    std::optional<bool> asked(GdkWindowState state) const;

  private:
    struct Pending {
        std::optional<bool> on;
        guint deadline = 0;  // a timeout source, while one runs
    };

    Pending& pending(GdkWindowState state);
    const Pending& pending(GdkWindowState state) const;
    bool someone_answers(GdkWindowState state) const;
    void start_deadline(Pending& pending);
    void settle(Pending& pending);

    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);

    GtkWindow* m_window;
    Pending m_maximized;
    Pending m_fullscreen;
    platform::gtk::SignalConnection m_state_changed;
    platform::gtk::SignalConnection m_mapped;
};

}  // namespace quor::shell::gtk
