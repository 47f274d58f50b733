#pragma once

// The mark with which the page scripts tag the address of a download they start: the fragment
// "#<mark>" or "#<mark>=<file name>". The web view saves a response to a marked address rather
// than showing it, under the name the mark carries. The mark holds a secret made anew for every
// run, known only to the application and its top-document page scripts: an address another page
// or a link in a message marks itself is a plain address, shown as what it is.
//
// Threading: any thread.

#include <string_view>

namespace quor::platform {

// "quor-download-" followed by 32 random hexadecimal digits, the same for the whole run.
std::string_view download_mark();

}  // namespace quor::platform
