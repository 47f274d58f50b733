/*
 * Checks how a remote origin's scheme, host and optional port become a capability URL pattern, and
 * how repeated patterns are dropped. Each parameterised case expects either the built pattern or
 * the exact refusal text. A default port, whether absent or written out, leaves no port part,
 * while any other port is kept after the host. In an IPv6 host each colon is escaped with a
 * backslash.
 */
#include "app/startup/command_origins.hpp"
#include "unit/case_name.hpp"

#include <gtest/gtest.h>

namespace quor {
namespace {

// One row of the table: ok decides whether expected is compared against the built pattern or
// against the error text.
struct PatternCase {
    const char* name;
    OriginParts origin;
    std::string expected;  // the pattern, or the error text
    bool ok;
    // Prints only the case name, so failure output and parameter listings stay one short word.
    friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }
};

class RemoteOriginPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(RemoteOriginPattern, IsBuiltFromTheOriginOrRefused) {
    const PatternCase& c = GetParam();
    auto pattern = remote_origin_pattern(c.origin);
    ASSERT_EQ(pattern.has_value(), c.ok);
    // One comparison covers both outcomes; the assertion above makes sure the dereference or
    // error() reads the alternative actually held.
    EXPECT_EQ(c.ok ? *pattern : pattern.error(), c.expected);
}

// Shared refusal text for a scheme other than http or https and for hosts holding pattern
// characters such as * or braces.
constexpr const char* k_literal = "Remote IPC requires a literal HTTP or HTTPS origin";

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteOriginPattern,
    testing::Values(
        PatternCase{"DefaultPortGivesNoPortPart",
                    {"https", "example.com", std::nullopt},
                    "https://example.com/*",
                    true},
        PatternCase{"DefaultPortWrittenOutGivesNoPortPart",
                    {"http", "example.com", 80},
                    "http://example.com/*",
                    true},
        PatternCase{
            "OtherPortIsKept", {"https", "example.com", 8443}, "https://example.com:8443/*", true},
        PatternCase{
            "Ipv6ColonsAreEscaped", {"http", "[::1]", 8080}, "http://[\\:\\:1]:8080/*", true},
        PatternCase{"NoHost", {"https", "", std::nullopt}, "Remote IPC requires a hostname", false},
        PatternCase{"OtherScheme", {"ftp", "example.com", std::nullopt}, k_literal, false},
        PatternCase{"PatternMetacharacterInHost",
                    {"https", "ex*ample.com", std::nullopt},
                    k_literal,
                    false},
        PatternCase{"BraceInHost", {"https", "ex{a}mple.com", std::nullopt}, k_literal, false}),
    test::CaseName());

// The second a.com is dropped where it appears again, and the first keeps its place, so the result
// reads a, then b.
TEST(RemoteOriginPatterns, KeepFirstOccurrencesInOrder) {
    std::vector<std::string> patterns;
    for (const char* p : {"https://a.com/*", "https://b.com/*", "https://a.com/*"}) {
        append_unique_pattern(patterns, p);
    }
    EXPECT_EQ(patterns, (std::vector<std::string>{"https://a.com/*", "https://b.com/*"}));
}

}  // namespace
}  // namespace quor
