#pragma once

// Every window of the application is made here, from the first window configuration: web-data
// folder, restored last address, first navigation deferred until downloads are wired, the page
// scripts, title, user agent, size, browser arguments, proxy, theme, decorations, the new-window
// handler and the web-view callbacks.
//
// Threading: the main thread or a further window's own thread; the shell creates the window on
// the main thread and runs the web-view callbacks there.

#include <memory>
#include <optional>
#include <string>

#include "app/config/quor_config.hpp"
#include "app/config/shell_config.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "shell/window_options.hpp"

namespace quor {

inline constexpr const char* k_no_window_configuration =
    "quor.json must define at least one window configuration";

struct WindowRequest {
    // What the window is meant to show: an external URL or an app path.
    shell::WebViewUrl url;
    // Only for windows a page asked for.
    std::optional<shell::NewWindowFeatures> features;
    std::string label;
    bool visible = false;
};

Result<std::shared_ptr<shell::Window>> build_window(shell::App& app, const QuorConfig& config,
                                                    const ShellConfig& shell_config,
                                                    WindowRequest request);

// A window of the configuration (the main window or a further one): hidden, on the first window's
// start address.
Result<std::shared_ptr<shell::Window>> build_configured_window(shell::App& app,
                                                               const QuorConfig& config,
                                                               const ShellConfig& shell_config,
                                                               const std::string& label);

// The http(s) address a window waits to open until its download handler is attached: the URL of
// an external URL, or of an app path whose text is an absolute http(s) URL.
std::optional<std::string> deferred_target(const shell::WebViewUrl& url);

}  // namespace quor
