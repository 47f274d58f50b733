#pragma once

// Further windows: from the configuration (the tray's new-window item and a second launch, each
// built by a task of the runtime) and from a page's request for a new window. Both kinds share one
// running number for their labels.

#include <memory>
#include <string>

#include "app/config/quor_config.hpp"
#include "app/config/shell_config.hpp"
#include "app/window/multi_window_state.hpp"
#include "shell/app.hpp"

namespace quor {

// Starts a runtime task that builds one more window of the configuration and returns at once.
void open_new_window(shell::App& app);
// That task: build hidden, then show on the first page load or after the fallback delay. A
// failed build is dropped silently; its label number stays spent.
void build_further_window(const std::shared_ptr<shell::App>& app);

// What the new-window handler of every window holds.
struct NewWindowRequestContext {
    std::weak_ptr<shell::App> app;  // the window holding the handler belongs to the app
    QuorConfig config;
    ShellConfig shell_config;
    bool new_window = false;  // any URL may open a window; otherwise only blank pop-ups
};

// A page asked for a new window: build a visible, focused one for it, or refuse.
shell::NewWindowResponse handle_new_window_request(const NewWindowRequestContext& context,
                                                   const std::string& url,
                                                   const shell::NewWindowFeatures& features);

shell::NewWindowHandler new_window_handler(shell::App& app, QuorConfig config,
                                           ShellConfig shell_config, bool new_window);

}  // namespace quor
