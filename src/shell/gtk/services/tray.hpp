#pragma once

// Tray icons on GTK: a StatusNotifierItem of our own where the session runs a D-Bus tray host (a
// panel), else a status icon in the X11 system tray. Each icon follows the hosts as they come and
// go: a panel that starts after the application, or restarts, gets the icon then. Both roads
// carry the menu and report a left click.
//
// Threading: main thread only (App carries calls there). Handlers run on the main thread.

#include "shell/tray.hpp"
#include "util/result.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::shell {
class App;
}

namespace quor::shell::gtk {

class TrayIcon;
class TrayHostWatch;

class Trays {
  public:
    // `title`: what panels call the icons, the application's product name.
    Trays(shell::App& app, std::string title);
    ~Trays();
    Trays(const Trays&) = delete;
    Trays& operator=(const Trays&) = delete;

    // Builds a tray icon under `id`, replacing one with the same id.
    Result<void> build(const std::string& id, TrayOptions options);
    // Builds a tray icon under an id of its own choosing and answers it.
    Result<std::string> build(TrayOptions options);
    Result<void> remove(std::string_view id);

    // Whether the icons show on this desktop: through a tray host on the session bus, or in the
    // X11 system tray (only on an X display that has one). False without icons; none until the
    // session bus has told whether a tray host runs.
    std::optional<bool> shows() const;
    // Calls `answer` once `shows()` is known, at once if it is.
    void when_known(std::function<void(bool shows)> answer);

  private:
    void follow_hosts();
    void tell_whether_shown();

    shell::App& m_app;
    std::string m_title;
    unsigned m_counter = 0;
    unsigned m_serial = 0;
    std::unique_ptr<TrayHostWatch> m_hosts;  // made with the first icon
    std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> m_icons;
    std::vector<std::function<void(bool shows)>> m_waiting;
    std::optional<bool> m_told;  // what the log last said about the tray showing
};

}  // namespace quor::shell::gtk
