/*
 * Turns the configuration into the start-up flags, taking every per-window option from the first
 * window alone.
 */
#include "app/startup/startup_flags.hpp"

#include "app/window/last_url.hpp"

namespace quor {

StartupFlags startup_flags(const QuorConfig& config) {
    const WindowConfig& first = config.windows.front();
    StartupFlags flags;
    flags.tray_enabled = config.system_tray.for_this_platform();
    flags.hide_on_close = first.hide_on_close;
    flags.restore_last_url = should_restore_last_url(first);
    flags.activation_shortcut = first.activation_shortcut;
    flags.fullscreen = first.fullscreen;
    // Starting in the tray needs the tray: start_to_tray with system_tray off for this platform
    // gives false, and the window is shown.
    flags.start_hidden = first.start_to_tray && flags.tray_enabled;
    flags.multi_window = config.multi_window;
    flags.multi_instance = config.multi_instance;
    return flags;
}

std::uint32_t window_state_restore_flags(bool fullscreen) {
    // The full-screen case restores only the full-screen state, not size and position.
    return fullscreen ? 32u : 23u;
}

}  // namespace quor
