#pragma once

// What the web view does with a response it is about to show: one it cannot show, one the server
// marks as an attachment, or one whose address the page scripts marked as a download the user
// asked for, is saved as a download instead of being dropped without a word or taking the page's
// place.
// The download then takes the web view's download road like any other.
//
// Threading: main thread only (GTK).

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace quor::platform::gtk {

// The page scripts mark the address of a download they start with the run's mark (see
// platform/download_mark.hpp): the engine ignores a download attribute on another origin's address
// (it would show a PDF or a picture in the page's place), and downloads the page starts together go
// through hidden frames, which have none. None when `uri` carries no mark of this run; the file
// name the page chose, or an empty text, when it does.
std::optional<std::string> marked_download_name(const char* uri);

// Turns the decision into a download when the response is one; answers whether it did, so that
// WebKit's own decision applies otherwise.
bool download_unshowable_response(WebKitResponsePolicyDecision* decision);

}  // namespace quor::platform::gtk
