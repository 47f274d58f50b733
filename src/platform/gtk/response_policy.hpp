#pragma once

// What the web view does with a response it is about to show: one it cannot show, or one the
// server marks as an attachment, is saved as a download instead of being dropped without a word.
// The download then takes the web view's download road like any other.
//
// Threading: main thread only (GTK).

#include <webkit2/webkit2.h>

namespace quor::platform::gtk {

// Turns the decision into a download when the response is one; answers whether it did, so that
// WebKit's own decision applies otherwise.
bool download_unshowable_response(WebKitResponsePolicyDecision* decision);

}  // namespace quor::platform::gtk
