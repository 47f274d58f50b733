#pragma once

// The set-up hook: everything that needs a running application. Lets the configured web origins
// call the native commands, hands the shared state to the state store, builds the main window,
// the tray, the activation shortcut and the fallback that shows the main window if its first page
// is slow. An error ends start-up.
//
// Threading: main thread, once, when the event loop is ready.

#include <memory>
#include <string>

#include "app/config/quor_config.hpp"
#include "app/config/shell_config.hpp"
#include "app/window/visibility_state.hpp"
#include "shell/app.hpp"

namespace quor {

inline constexpr const char* k_configured_origins_capability = "quor-configured-origins";

// What run hands to the hook, consumed by its single run.
struct SetupState {
    ShellConfig shell_config;
    QuorConfig config;
    std::string activation_shortcut;
    std::shared_ptr<WindowVisibilityState> visibility;
    bool tray_enabled = false;
    bool fullscreen = false;
    bool multi_window = false;
    bool start_hidden = false;
};

Result<void> setup_app(SetupState state, shell::App& app);

// The runtime capability for the web origins of the configured windows; none is added when no
// window is a web window.
Result<void> add_remote_ipc_capability(shell::App& app, const QuorConfig& config);

}  // namespace quor
