/*
 * Checks which switches parse_browser_arguments takes from one switch string and turns into
 * fields: certificate-error skipping, unsafe WebGPU, a proxy server and the enabled and disabled
 * feature lists.
 */
#include "platform/browser_arguments.hpp"

#include <gtest/gtest.h>

namespace quor::platform {
namespace {

TEST(BrowserArgumentsTest, ReadsTheSwitchesAWebKitViewCanHonour) {
    // Switches outside those fields, such as --disable-blink-features, sit in the same string and
    // must leave the asserted fields as expected.
    const auto arguments = parse_browser_arguments(
        "--disable-features=msWebOOUI,msPdfOOUI --disable-blink-features=AutomationControlled"
        " --ignore-certificate-errors --enable-features=SharedArrayBuffer --enable-unsafe-webgpu"
        " --proxy-server=socks5://10.0.0.1:1080");
    EXPECT_TRUE(arguments.ignore_certificate_errors);
    EXPECT_TRUE(arguments.enable_unsafe_webgpu);
    EXPECT_EQ(arguments.proxy_server, "socks5://10.0.0.1:1080");
    EXPECT_EQ(arguments.enabled_features, std::vector<std::string>{"SharedArrayBuffer"});
    // A comma-separated feature value is split into its items in the order given.
    EXPECT_EQ(arguments.disabled_features, (std::vector<std::string>{"msWebOOUI", "msPdfOOUI"}));
}

TEST(BrowserArgumentsTest, LeavesCertificateChecksOnUnlessTheExactSwitchIsGiven) {
    // Near misses must not turn the flag on: a longer switch sharing the prefix, the name without
    // its dashes, or another switch.
    for (std::string_view text : {"", "--ignore-certificate-errors-spki-list=abc",
                                  "ignore-certificate-errors", "--disable-features=x"}) {
        EXPECT_FALSE(parse_browser_arguments(text).ignore_certificate_errors) << text;
    }
}

TEST(BrowserArgumentsTest, LeavesWebGpuOffUnlessItsSwitchIsGiven) {
    for (std::string_view text :
         {"", "--enable-unsafe-webgpu-x", "enable-unsafe-webgpu", "--enable-features=WebGPU"}) {
        EXPECT_FALSE(parse_browser_arguments(text).enable_unsafe_webgpu) << text;
    }
}

TEST(BrowserArgumentsTest, GivesAProxyWithoutSchemeTheHttpScheme) {
    EXPECT_EQ(parse_browser_arguments("--proxy-server=proxy.lan:3128").proxy_server,
              "http://proxy.lan:3128");
    // An empty proxy value gives no proxy at all, not an empty string or a bare scheme.
    EXPECT_EQ(parse_browser_arguments("--proxy-server=").proxy_server, std::nullopt);
}

}  // namespace
}  // namespace quor::platform
