#pragma once

// Where a tray icon shows: as a StatusNotifierItem with the session's D-Bus tray host (a panel
// applet that reads the icon and menu over the bus), or in the X11 system tray where no such host
// runs. Hosts come and go while the application runs (a panel that starts after it at login, or
// restarts), so the choice follows what the session bus reports; this record turns those reports
// into the road to take. Portable: the backend feeds it the bus's events.
//
// Threading: one thread (the backend's main thread).

#include <cstdint>

namespace quor::shell {

enum class TrayRoad {
    undecided,        // not yet known: show nothing rather than the wrong icon for a moment
    status_notifier,  // register with the watcher; a host shows the icon
    x11,              // the X11 system tray
};

class TrayHostTracker {
  public:
    // What the caller must do after an event.
    enum class Next {
        nothing,
        // Ask the watcher whether a host is registered and answer through `hosts_read` with the
        // current `watch()`.
        read_hosts,
    };

    // The session bus has no watcher, or none yet: no host can show an item.
    void no_watcher();
    // The watcher service got an owner. A new owner knows none of the items registered before.
    Next watcher_appeared();
    // The answer to a read asked for while `watch` was current; a late answer about a watcher
    // that has gone since is dropped.
    void hosts_read(std::uint64_t watch, bool registered);
    // The watcher says a host registered.
    void host_registered();
    // The watcher says a host left; others may remain.
    Next host_unregistered();

    TrayRoad road() const { return m_road; }
    // Identifies the current watcher owner, for `hosts_read`.
    std::uint64_t watch() const { return m_watch; }
    // Changes whenever items must register (again) with the watcher: the road turned to the
    // status notifier, or a new watcher took over.
    std::uint64_t publication() const { return m_publication; }

  private:
    void take_status_notifier();

    TrayRoad m_road = TrayRoad::undecided;
    bool m_watcher = false;
    std::uint64_t m_watch = 0;
    std::uint64_t m_published_watch = 0;
    std::uint64_t m_publication = 0;
};

}  // namespace quor::shell
