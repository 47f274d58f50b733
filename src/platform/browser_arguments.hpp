#pragma once

// The additional browser arguments of a web view (a command-line text in the form Chromium-based
// web views take) read for what a web view of this platform can honour. WebKitGTK has no command
// line, so each understood switch becomes a setting; the rest are ignored.
//
// Threading: pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::platform {

struct BrowserArguments {
    bool ignore_certificate_errors = false;
    bool enable_unsafe_webgpu = false;
    // "--proxy-server=<value>": the proxy URL, with "http://" added when the value names none.
    std::optional<std::string> proxy_server;
    // Names listed by every "--enable-features=a,b" and "--disable-features=a,b".
    std::vector<std::string> enabled_features;
    std::vector<std::string> disabled_features;
};

BrowserArguments parse_browser_arguments(std::string_view text);

}  // namespace quor::platform
