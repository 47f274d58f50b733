#include "app/window/browser_arguments.hpp"

#include <fmt/format.h>

namespace quor {

namespace {

// Only these proxy kinds are spelled as a --proxy-server argument; any other scheme still reaches
// the web view as its proxy setting.
std::optional<std::uint16_t> default_proxy_port(const std::string& scheme) {
    if (scheme == "http") return 80;
    if (scheme == "socks5") return 1080;
    return std::nullopt;
}

}  // namespace

std::string webview_browser_arguments(const BrowserArgumentOptions& options) {
    std::string arguments =
        "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
        "--disable-blink-features=AutomationControlled";
    if (options.ignore_certificate_errors) arguments += " --ignore-certificate-errors";
    if (options.enable_wasm) {
        arguments += " --enable-features=SharedArrayBuffer";
        arguments += " --enable-unsafe-webgpu";
    }
    if (options.proxy && !options.proxy->host.empty()) {
        const ProxyEndpoint& proxy = *options.proxy;
        if (auto fallback_port = default_proxy_port(proxy.scheme)) {
            arguments += fmt::format(" --proxy-server={}://{}:{}", proxy.scheme, proxy.host,
                                     proxy.port.value_or(*fallback_port));
        }
    }
    return arguments;
}

}  // namespace quor
