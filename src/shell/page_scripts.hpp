#pragma once

// The scripts the shell itself puts into every web view, before the window's own page scripts:
// the global page API of the context, then the page scripts of the registered plugins in their
// registration order (shell open: links with target "_blank"; notification: window.Notification).
// All of them go into the top document only, where the page API's transport lives.
//
// The opener plugin's link script is never installed: its open-URL command is granted to no page,
// so the script could only swallow Ctrl- and Shift-clicks on links.

#include <vector>

#include "shell/context.hpp"
#include "shell/plugins.hpp"
#include "shell/window_options.hpp"

namespace quor::shell {

std::vector<PageScript> shell_page_scripts(const Context& context,
                                           const std::vector<PluginSpec>& plugins);

}  // namespace quor::shell
