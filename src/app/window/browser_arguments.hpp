#pragma once

// The extra command-line text handed to the web view's browser engine at creation.

#include <cstdint>
#include <optional>
#include <string>

namespace quor {

// A proxy address taken apart: scheme, host as the URL parser writes it, and the port when the
// address names one.
struct ProxyEndpoint {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
};

struct BrowserArgumentOptions {
    bool ignore_certificate_errors = false;
    bool enable_wasm = false;
    // Present when the configured proxy parsed as a URL with a host.
    std::optional<ProxyEndpoint> proxy;
};

std::string webview_browser_arguments(const BrowserArgumentOptions& options);

}  // namespace quor
