/*
 * Turns session-bus reports into the tray road. Each new watcher owner, or its loss, bumps
 * m_watch, so hosts_read drops answers that were read for an older owner. take_status_notifier
 * bumps m_publication only when the road newly turns to the status notifier or the watcher has
 * changed since the last publication, which tells items to register again.
 */
#include "shell/tray_road.hpp"

namespace quor::shell {

void TrayHostTracker::no_watcher() {
    m_watcher = false;
    ++m_watch;  // answers about the old owner are stale now
    m_road = TrayRoad::x11;
}

TrayHostTracker::Next TrayHostTracker::watcher_appeared() {
    m_watcher = true;
    ++m_watch;
    return Next::read_hosts;
}

void TrayHostTracker::hosts_read(std::uint64_t watch, bool registered) {
    if (!m_watcher || watch != m_watch) return;
    if (registered) {
        take_status_notifier();
    } else {
        m_road = TrayRoad::x11;
    }
}

void TrayHostTracker::host_registered() {
    if (m_watcher) take_status_notifier();
}

TrayHostTracker::Next TrayHostTracker::host_unregistered() {
    return m_watcher ? Next::read_hosts : Next::nothing;
}

void TrayHostTracker::take_status_notifier() {
    if (m_road != TrayRoad::status_notifier || m_published_watch != m_watch) {
        ++m_publication;
        m_published_watch = m_watch;
    }
    m_road = TrayRoad::status_notifier;
}

}  // namespace quor::shell
