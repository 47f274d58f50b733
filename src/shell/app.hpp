#pragma once

// The running application, as the program's hooks, callbacks and tasks see it.
//
// Threading: the backend's event loop owns the main thread. Hooks, the command handler, tray and
// menu handlers, new-window and navigation handlers and web-view callbacks all run there.
// Every member of App may be called from any thread: window creation from a worker waits until
// the main thread has made the window; exit(), tray and capability changes are carried to the main
// thread. No backend holds a lock of its own while it waits for the main thread.

#include "util/result.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/capability.hpp"
#include "shell/image.hpp"
#include "shell/paths.hpp"
#include "shell/plugins.hpp"
#include "shell/runtime.hpp"
#include "shell/state_store.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"
#include "shell/window_options.hpp"

namespace quor::platform {
class ExecutableIcon;
}

namespace quor::shell {

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Monitor {
    double scale_factor = 1.0;  // DPI / 96
    PhysicalSize work_area;     // without panels and task bars
};

class App : public std::enable_shared_from_this<App> {
  public:
    virtual ~App() = default;

    virtual const std::string& identifier() const = 0;
    virtual StateStore& state() = 0;
    virtual Runtime& runtime() = 0;
    virtual const PathResolver& paths() const = 0;

    // The web-view window with this label, or null.
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    // All web-view windows by label, as they are at the moment of the call.
    virtual std::map<std::string, std::shared_ptr<Window>> windows() = 0;
    // Creates a window; a label already in use is an error.
    virtual Result<std::shared_ptr<Window>> create_window(WindowOptions options) = 0;

    // Ends the event loop; the process then exits with `status` (exit events run first).
    virtual void exit(int status) = 0;

    // Gives the page of every window its chance to keep the user's work (its beforeunload
    // handler, which may have the user asked whether to leave), one window after the other.
    // `answer` runs on the main thread: true once every page agreed to close, false when one
    // keeps its window open or an earlier ask is still waiting for its pages. Nothing closes.
    virtual void ask_pages_to_close(std::function<void(bool agreed)> answer) = 0;

    // Adds a capability for later command calls; it must resolve against the manifests.
    virtual Result<void> add_capability(const CapabilityDocument& capability) = 0;

    // Builds a tray icon and answers its id (of the shell's choosing).
    virtual Result<std::string> build_tray(TrayOptions options) = 0;
    // Removes the tray icon with this id; an unknown id is an error.
    virtual Result<void> remove_tray(std::string_view id) = 0;
    // Whether a tray icon of the application shows on this desktop (a tray host or a system tray
    // takes it): false without tray icons, none while the desktop has not told yet. Main thread.
    virtual std::optional<bool> tray_shows() const = 0;
    // Calls `answer` on the main thread once `tray_shows()` is known (at once if it is).
    virtual void when_tray_known(std::function<void(bool shows)> answer) = 0;
    // Tells the launcher that the application has started (its busy pointer or spinner stops),
    // for a start that shows no window; the first window shown tells it otherwise. Main thread.
    virtual void startup_complete() = 0;

    virtual std::optional<Image> default_window_icon() const = 0;
    // The running executable's own icon (its title bar and task bar icon). Any thread.
    virtual const platform::ExecutableIcon& executable_icon() const = 0;
    // Fails when there is no primary monitor or it cannot be queried.
    virtual Result<Monitor> primary_monitor() = 0;

    // Registered plugins; null when the plugin was not registered.
    virtual WindowStatePlugin* window_state_plugin() = 0;
    virtual NotificationPlugin* notification_plugin() = 0;
    virtual OpenerPlugin* opener_plugin() = 0;
    virtual ShellOpenPlugin* shell_open_plugin() = 0;
    // Adds the global-shortcut plugin to the running application, with no shortcuts yet.
    virtual Result<GlobalShortcutPlugin*> add_global_shortcut_plugin(
        GlobalShortcutHandler handler) = 0;
};

}  // namespace quor::shell
