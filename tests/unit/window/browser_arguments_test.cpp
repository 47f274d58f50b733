/*
 * Checks that webview_browser_arguments always starts with the fixed base text and then appends
 * flags in a fixed order: the certificate flag, the two flags that WebAssembly needs, then the
 * proxy. A proxy without a port gets 80 for http and 1080 for socks5, and an https proxy or an
 * empty host adds no argument at all. Each row of the parameter table gives its options and the
 * exact suffix expected after the base.
 */
#include "app/window/browser_arguments.hpp"
#include "unit/case_name.hpp"

#include <gtest/gtest.h>

namespace quor {
namespace {

constexpr const char* k_base =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--disable-blink-features=AutomationControlled";

struct ArgumentsCase {
    const char* name;
    bool ignore_certificate_errors;
    bool enable_wasm;
    // nullptr leaves options.proxy empty; any other scheme builds a ProxyEndpoint from the scheme
    // and host.
    const char* proxy_scheme;  // nullptr: no proxy
    const char* proxy_host;
    // A negative value leaves the endpoint's port as nullopt so the default port for the scheme
    // applies.
    int proxy_port;  // -1: none named
    const char* expected_suffix;
    // Lets GoogleTest print a failing parameter by its name instead of its raw bytes.
    friend void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }
};

class BrowserArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(BrowserArguments, FollowTheBaseTextInTheirOrder) {
    const ArgumentsCase& c = GetParam();
    BrowserArgumentOptions options{c.ignore_certificate_errors, c.enable_wasm, std::nullopt};
    if (c.proxy_scheme != nullptr) {
        options.proxy = ProxyEndpoint{c.proxy_scheme, c.proxy_host, std::nullopt};
        if (c.proxy_port >= 0) options.proxy->port = static_cast<std::uint16_t>(c.proxy_port);
    }
    // The whole string is compared, so any change in order or spacing of the flags fails.
    EXPECT_EQ(webview_browser_arguments(options), std::string(k_base) + c.expected_suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserArguments,
    testing::Values(
        ArgumentsCase{"NothingSetGivesTheBaseText", false, false, nullptr, nullptr, -1, ""},
        ArgumentsCase{"CertificateErrors", true, false, nullptr, nullptr, -1,
                      " --ignore-certificate-errors"},
        ArgumentsCase{"WasmAddsSharedArrayBufferThenWebGpu", false, true, nullptr, nullptr, -1,
                      " --enable-features=SharedArrayBuffer --enable-unsafe-webgpu"},
        ArgumentsCase{"AllFlagsInOrderBeforeTheProxy", true, true, "http", "proxy.local", 3128,
                      " --ignore-certificate-errors --enable-features=SharedArrayBuffer"
                      " --enable-unsafe-webgpu --proxy-server=http://proxy.local:3128"},
        ArgumentsCase{"HttpProxyWithoutPortUses80", false, false, "http", "proxy.local", -1,
                      " --proxy-server=http://proxy.local:80"},
        ArgumentsCase{"Socks5ProxyWithoutPortUses1080", false, false, "socks5", "10.0.0.2", -1,
                      " --proxy-server=socks5://10.0.0.2:1080"},
        ArgumentsCase{"HttpsProxyAddsNoArgument", false, false, "https", "proxy.local", 8443, ""},
        ArgumentsCase{"ProxyWithoutHostAddsNoArgument", false, false, "http", "", 3128, ""}),
    test::CaseName());

}  // namespace
}  // namespace quor
