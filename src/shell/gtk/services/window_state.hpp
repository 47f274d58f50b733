#pragma once

// The window-state plugin on GTK: applies the saved state to each window as it is created and
// saves the state of the windows to the window-state file, on request and when the application
// exits. The file is read and written through shell/window_state_file.hpp.
//
// Threading: window_created() and the GTK signal handlers run on the main thread;
// save_window_state() may be called from any thread and measures the windows on the main thread.
// The last state seen of every window is kept, so windows closed before a save are saved too.
// A save at exit writes only what the last save has not.

#include "shell/gtk/main_thread.hpp"
#include "shell/plugins.hpp"
#include "shell/window_options.hpp"
#include "shell/window_state_file.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <mutex>

namespace quor::shell::gtk {

class App;

// Everything the plugin restores and saves.
inline constexpr std::uint32_t k_all_window_state_flags = 63;

class GtkWindowStatePlugin final : public WindowStatePlugin {
  public:
    GtkWindowStatePlugin(App& app, WindowStatePluginSpec spec);

    Result<void> save_window_state(std::uint32_t flags) override;

    // Saves every window's state, all of it, as the application exits; nothing is written when
    // nothing has changed since the last save (the quit road saves just before it asks to exit,
    // and that state, taken before any window goes, stands). Main thread.
    Result<void> save_at_exit();

    // A window was built, with the smallest inner size it allows (logical pixels, when it sets
    // one): restores its state (unless its label is skipped or denied) and follows its changes
    // from now on. Main thread.
    void window_created(const std::string& label, GtkWindow* window,
                        const std::optional<LogicalSize>& minimum);

  private:
    struct Seen {
        std::mutex mutex;
        WindowStates states;  // the last state seen of every window, by label
        bool unsaved = true;  // states has changed since the last save
    };
    struct Tracker;

    Result<std::filesystem::path> file() const;
    bool denied(const std::string& label) const;
    void restore(GtkWindow* window, const WindowState& state,
                 const std::optional<LogicalSize>& minimum) const;
    static WindowState measure(GtkWindow* window, const std::optional<WindowState>& before);
    static gboolean on_changed(GtkWidget* widget, GdkEvent*, gpointer tracker);
    static gboolean take_in(gpointer tracker);
    static gboolean maximize_on_map(GtkWidget* widget, GdkEvent*, gpointer);
    // Measures the windows still open, on the main thread.
    Result<void, MainThreadError> measure_open_windows();

    App& m_app;
    WindowStatePluginSpec m_spec;
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
};

}  // namespace quor::shell::gtk
