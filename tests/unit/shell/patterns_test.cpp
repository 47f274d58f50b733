// Label globs and remote URL patterns: what compiles, what is refused, what matches.

#include "shell/glob_pattern.hpp"
#include "shell/url_pattern.hpp"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

struct GlobCase {
    const char* pattern;
    const char* label;
    bool matches;
};

// Matching is case-sensitive and must cover the whole label, not a part of it. * may match
// nothing, so "quor-" matches "quor-*", while ? needs exactly one character. [..] is a class, and
// ! after [ negates it. A backslash makes the next character literal. A ] directly after [ is a
// member of the class, not its close.
TEST(GlobPattern, MatchesWholeLabels) {
    const GlobCase cases[] = {
        {"quor", "quor", true},       {"quor", "quor-1", false},    {"quor", "Quor", false},
        {"quor-*", "quor-12", true},  {"quor-*", "quor-", true},    {"quor-*", "quor", false},
        {"quor-*", "xquor-1", false}, {"q?or", "quor", true},       {"q?or", "qor", false},
        {"*-[0-9]", "quor-7", true},  {"*-[0-9]", "quor-x", false}, {"quor-[!0-9]", "quor-x", true},
        {"a*b*c", "a-b-b-c", true},   {"a*b*c", "a-c-b", false},    {"quor\\*", "quor*", true},
        {"quor\\*", "quor-1", false}, {"[]]", "]", true},
    };
    for (const auto& c : cases) {
        auto pattern = GlobPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " ~ " << c.label;
    }
}

// An unclosed class fails to compile, and so does a trailing backslash. "[]" fails too, because
// its ] counts as a member and leaves the class open, as "[]]" above shows.
TEST(GlobPattern, RefusesPatternsThatDoNotCompile) {
    for (const auto* text : {"quor-[", "quor-[0-9", "quor\\", "[]"}) {
        EXPECT_FALSE(GlobPattern::compile(text)) << text;
    }
}

struct UrlPatternCase {
    const char* pattern;
    const char* origin;
    bool matches;
};

// A pattern without a port matches only the scheme's default port, and an explicit 443 on https
// counts as no port. Scheme and host compare without regard to case. An IPv6 host needs its colons
// escaped in the pattern, while the origin carries them plain.
TEST(RemoteUrlPattern, MatchesOneOriginWithItsPortAndIgnoresDefaultPorts) {
    const UrlPatternCase cases[] = {
        {"https://example.com/*", "https://example.com", true},
        {"https://example.com/*", "https://example.com:8443", false},
        {"https://example.com/*", "http://example.com", false},
        {"https://example.com/*", "https://www.example.com", false},
        {"https://example.com:443/*", "https://example.com", true},
        {"http://localhost:8080/*", "http://localhost:8080", true},
        {"http://localhost:8080/*", "http://localhost", false},
        {"HTTPS://Example.COM/*", "https://example.com", true},
        {"http://[\\:\\:1]:3000/*", "http://[::1]:3000", true},
        {"http://[\\:\\:1]:3000/*", "http://[::1]", false},
        {"http://[2001\\:db8\\:\\:1]/*", "http://[2001:db8::1]", true},
    };
    for (const auto& c : cases) {
        auto pattern = RemoteUrlPattern::parse(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
        // split_origin breaks the origin text into the parts that matches compares. A failure here
        // means the test's origin text is wrong, not the pattern.
        auto origin = split_origin(c.origin);
        ASSERT_TRUE(origin) << c.origin;
        EXPECT_EQ(pattern->matches(*origin), c.matches) << c.pattern << " ~ " << c.origin;
    }
}

TEST(RemoteUrlPattern, RefusesEverythingButTheLiteralOriginForm) {
    for (const auto* text : {
             "https://*.example.com/*",    // wildcard host
             "https://example.com/app/*",  // fixed path
             "https://example.com",        // no path
             "https://example.com/*?x",    // search
             "http://[::1]/*",             // unescaped colons start named groups
             "https://:host/*",            // named group
             "https://example.com:port/*",
             "https://example.com:99999/*",
             "https://(a|b).com/*",
             "https://{a,b}.com/*",
             "*://example.com/*",
             "example.com/*",
             "https:///*",
         }) {
        auto parsed = RemoteUrlPattern::parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().find("Unsupported URL pattern"), std::string::npos)
            << parsed.error();
    }
}

// The opaque origin "null" is refused, and so are empty text, a scheme with no host, a path after
// the host and a scheme without "//".
TEST(SplitOrigin, RefusesOpaqueAndMalformedOrigins) {
    for (const auto* text :
         {"null", "", "https://", "https://example.com/path", "quor:localhost"}) {
        EXPECT_FALSE(split_origin(text)) << text;
    }
}

}  // namespace
}  // namespace quor::shell
