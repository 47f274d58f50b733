#pragma once

// The main window's last address, saved when it is asked to close and at exit, and opened again
// at the next start. Only http and https addresses are ever written or restored.

#include <optional>

#include "app/config/quor_config.hpp"
#include "shell/app.hpp"
#include "util/url.hpp"

namespace quor {

// On for a web window outside private browsing that asks for it.
bool should_restore_last_url(const WindowConfig& window);

// Writes the main window's current address when it is an http(s) address; failures are logged.
void save_last_url(shell::App& app);

// The saved address to open instead of the configured one, if there is a usable one. Logs only
// when the folder or the file cannot be read; a missing file or a text that is no http(s) URL is
// passed over silently.
std::optional<Url> restored_last_url(shell::App& app);

}  // namespace quor
