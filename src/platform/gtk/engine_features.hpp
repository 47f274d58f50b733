#pragma once

// The web engine's features that a web view's browser arguments switch on. Chromium-based web
// views take command-line switches; WebKitGTK has named features on each view's settings instead.
// A switch whose feature this engine does not have is said once in the log, not ignored silently.
//
// Threading: main thread only (GTK).

#include "platform/browser_arguments.hpp"

#include <webkit2/webkit2.h>

namespace quor::platform::gtk {

void enable_engine_features(WebKitSettings* settings, const BrowserArguments& arguments);

}  // namespace quor::platform::gtk
