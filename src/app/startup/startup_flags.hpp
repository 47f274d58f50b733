#pragma once

// The start-up flags: read once from the configuration by run and copied into the hooks that
// need them. Only the first window's options count.

#include <cstdint>
#include <string>

#include "app/config/quor_config.hpp"

namespace quor {

struct StartupFlags {
    bool tray_enabled = false;  // this platform's value of system_tray
    bool hide_on_close = false;
    bool restore_last_url = false;  // should_restore_last_url of the first window
    std::string activation_shortcut;
    bool fullscreen = false;
    bool start_hidden = false;  // start_to_tray, and only with the tray on
    bool multi_window = false;
    bool multi_instance = false;
};

// `config.windows` must not be empty (run checks it first).
StartupFlags startup_flags(const QuorConfig& config);

// The state the window-state plugin restores when it is registered: size, position, maximized
// and decorations (23), or only the full-screen state (32) when the first window is full screen.
std::uint32_t window_state_restore_flags(bool fullscreen);

}  // namespace quor
