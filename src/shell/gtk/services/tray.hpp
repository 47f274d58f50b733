#pragma once

// Tray icons on GTK: a StatusNotifierItem of our own where the session runs a D-Bus tray host (a
// panel), else a status icon in the X11 system tray. Each icon follows the hosts as they come and
// go: a panel that starts after the application, or restarts, gets the icon then. Both roads
// carry the menu and report a left click.
//
// Threading: main thread only (App carries calls there). Handlers run on the main thread.

#include "shell/tray.hpp"
#include "util/result.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>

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

  private:
    void follow_hosts();

    shell::App& m_app;
    std::string m_title;
    unsigned m_counter = 0;
    unsigned m_serial = 0;
    std::unique_ptr<TrayHostWatch> m_hosts;  // made with the first icon
    std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> m_icons;
};

}  // namespace quor::shell::gtk
