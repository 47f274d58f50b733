#pragma once

// The scripts every window's pages get at document start, in the order they depend on each other:
// later scripts use what earlier ones define. Each runs in a closure of its own, so a site's
// globals never clash with ours; what the scripts share goes through one object that a site cannot
// reach by name (window[Symbol.for("quor.internals")]), and only the names meant for the page or
// for native code (quorConfig, quorFind, quorToast...) are set on window.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_options.hpp"

namespace quor {

// "window.quorConfig = <json>; window.quorNativeDownloads = true;"
std::string configuration_script(std::string_view window_config_json);

// The declaration of the run's download mark (platform/download_mark.hpp) that page_events
// starts with: `const quorDownloadMark = "...";` and a line break.
std::string download_mark_declaration();

// A page script's source in its own closure, which receives the shared object as `quorInternals`.
std::string enclosed_page_script(std::string_view source);

// The configuration script first, then the embedded page scripts; the find script only when find
// is enabled. A script that is not embedded in this build is left out.
std::vector<shell::PageScript> window_page_scripts(std::string configuration_script,
                                                   bool enable_find);

// The source of a page script by its resource path ("src/inject/find.js"); none leaves it out.
using PageScriptSource = std::function<std::optional<std::string>(std::string_view resource)>;

// The same list with the scripts read from `source` instead of the executable (the page-test host
// serves the tree's scripts, or a subset of them).
std::vector<shell::PageScript> window_page_scripts(std::string configuration_script,
                                                   bool enable_find,
                                                   const PageScriptSource& source);

}  // namespace quor
