#pragma once

// Tray icons on GTK: an app indicator (StatusNotifierItem) where the session runs an indicator
// host, else a status icon in the X11 system tray. Either carries the menu; the status icon also
// reports clicks on the icon (an indicator host keeps those to itself and opens the menu).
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

class Trays {
  public:
    explicit Trays(shell::App& app);
    ~Trays();
    Trays(const Trays&) = delete;
    Trays& operator=(const Trays&) = delete;

    // Builds a tray icon under `id`, replacing one with the same id.
    Result<void> build(const std::string& id, TrayOptions options);
    // Builds a tray icon under an id of its own choosing and answers it.
    Result<std::string> build(TrayOptions options);
    Result<void> remove(std::string_view id);

  private:
    shell::App& m_app;
    unsigned m_counter = 0;
    std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> m_icons;
};

}  // namespace quor::shell::gtk
