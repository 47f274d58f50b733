#pragma once

// The main window's last address, saved when it is asked to close and at exit, and opened again
// at the next start. Only pages the user can leave are ever written or restored: http(s) pages of
// an origin the configuration trusts with the commands (a configured web window's), and, when
// saved, HTML documents. A picture or a text file the site serves, or a page of another port,
// has neither the page scripts' keys nor a way back, and at the next start the user would be
// shut out of the site.

#include <optional>

#include "app/config/quor_config.hpp"
#include "shell/app.hpp"
#include "util/url.hpp"

namespace quor {

// On for a web window outside private browsing that asks for it.
bool should_restore_last_url(const WindowConfig& window);

// Notes the main window's current address, when it is such a page, as the last one of this run.
void remember_last_url(shell::App& app);

// Writes the main window's current address when it is such a page, else the last such address of
// this run (none: the file is left alone); failures are logged.
void save_last_url(shell::App& app);

// The saved address to open instead of the configured one, if there is a usable one. Logs only
// when the folder or the file cannot be read; a missing file or a text that is no such address is
// passed over silently.
std::optional<Url> restored_last_url(shell::App& app, const QuorConfig& config);

// Whether `url` is of an origin of a configured web window.
bool is_configured_origin(const QuorConfig& config, const Url& url);

}  // namespace quor
