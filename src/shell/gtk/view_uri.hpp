#pragma once

// The address a web view shows, as the window's code reads it. Main thread.

#include <webkit2/webkit2.h>

#include <string>

namespace quor::shell::gtk {

inline constexpr const char* k_blank_page = "about:blank";

// The view's URI, or the blank page's while it has none.
inline std::string current_uri(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && *uri ? uri : k_blank_page;
}

}  // namespace quor::shell::gtk
