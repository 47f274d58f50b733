/*
 * Checks Url::parse, its accessors, join and equality. Parsing lowercases scheme and host, drops
 * the default port (80 for http, 443 for https), writes IPv6 hosts in short form, turns non-ASCII
 * hosts into their xn-- form and decodes percent escapes in the host. Schemes without a host get
 * origin "null", an empty host and the rest as path. Malformed input yields an error instead of a
 * Url, and join resolves relative references the way a browser would against a base.
 */
#include "util/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quor {
namespace {

// One expected reading per input: the serialization, the origin, the host, the explicit port
// (empty when it is the default or absent) and the path.
struct ParsedCase {
    std::string text;
    std::string to_string;
    std::string origin;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
};

TEST(Url, ParsesAndNormalisesAbsoluteUrls) {
    const ParsedCase cases[] = {
        {"https://Example.COM", "https://example.com/", "https://example.com", "example.com",
         std::nullopt, "/"},
        {"HTTP://example.com:80/a?b#c", "http://example.com/a?b#c", "http://example.com",
         "example.com", std::nullopt, "/a"},
        {"https://example.com:443/", "https://example.com/", "https://example.com", "example.com",
         std::nullopt, "/"},
        {"https://example.com:8443/x", "https://example.com:8443/x", "https://example.com:8443",
         "example.com", 8443, "/x"},
        {"http://[0:0::1]:8080/", "http://[::1]:8080/", "http://[::1]:8080", "::1", 8080, "/"},
        {"http://[::FFFF:7f00:1]/", "http://[::ffff:127.0.0.1]/", "http://[::ffff:127.0.0.1]",
         "::ffff:127.0.0.1", std::nullopt, "/"},
        {"https://b\xc3\xbc"
         "cher.de/",
         "https://xn--bcher-kva.de/", "https://xn--bcher-kva.de", "xn--bcher-kva.de", std::nullopt,
         "/"},
        {"https://user:pw@a.com/p", "https://user:pw@a.com/p", "https://a.com", "a.com",
         std::nullopt, "/p"},
        {"about:blank", "about:blank", "null", "", std::nullopt, "blank"},
        {"mailto:a@b.example", "mailto:a@b.example", "null", "", std::nullopt, "a@b.example"},
        {"data:text/plain,hi", "data:text/plain,hi", "null", "", std::nullopt, "text/plain,hi"},
        {"file:///tmp/x", "file:///tmp/x", "null", "", std::nullopt, "/tmp/x"},
        {"https://EX%41MPLE.com/", "https://example.com/", "https://example.com", "example.com",
         std::nullopt, "/"},
        {"quor://localhost/index.html", "quor://localhost/index.html", "quor://localhost",
         "localhost", std::nullopt, "/index.html"},
        // A path that starts with "//" once its dots are gone must not be written as a host.
        {"foo:/..//evil.example/x", "foo:/.//evil.example/x", "null", "", std::nullopt,
         "//evil.example/x"},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        // ASSERT stops this test at the first unparsable case, since dereferencing a failed result
        // below would be invalid.
        ASSERT_TRUE(url) << c.text << ": " << url.error();
        // User and password stay in to_string but never in origin, as the user:pw case shows.
        EXPECT_EQ(url->to_string(), c.to_string) << c.text;
        EXPECT_EQ(url->origin(), c.origin) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        // An explicit default port reads back as nullopt, so 80 and 443 cannot be told from no
        // port at all.
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
    }
}

// query and fragment are optional: a bare "?" or "#" gives an empty string, while their absence
// gives nullopt.
TEST(Url, TellsAnAbsentQueryFromAnEmptyOne) {
    EXPECT_EQ(Url::parse("https://a.com/")->query(), std::nullopt);
    EXPECT_EQ(Url::parse("https://a.com/?")->query(), "");
    EXPECT_EQ(Url::parse("https://a.com/?x=1#f")->query(), "x=1");
    EXPECT_EQ(Url::parse("https://a.com/#")->fragment(), "");
    EXPECT_EQ(Url::parse("https://a.com/")->fragment(), std::nullopt);
}

// Refused are spaces and other forbidden host characters, whether raw or percent-escaped, doubly
// escaped hosts, IPv6 zone ids, special schemes without "//" or without a host, ports above 65535
// and IPv6 addresses with too few groups.
TEST(Url, RefusesWhatIsNotAnAbsoluteUrlWithAValidHost) {
    const char* cases[] = {
        "",
        "not a url",
        "/relative/path",
        "https://exa mple.com/",
        "https://a%20b.com/",
        "https://a%2541.com/",
        "https://a<b.com/",
        "https://[fe80::1%25eth0]/",
        "https:example.com",
        "https://",
        "https://a.com:99999/",
        "http://[1:2:3]/",
    };
    for (const char* text : cases) EXPECT_FALSE(Url::parse(text)) << text;
    // The explicit length 16 keeps the NUL byte and the "x" after it, which a plain C string would
    // cut off, so a NUL inside the text must be refused.
    EXPECT_FALSE(Url::parse(std::string_view("https://a.com/\0x", 16)));
}

// The base carries query and fragment: "?n" replaces the query, "#g" keeps it, and an empty
// reference drops only the fragment.
TEST(Url, ResolvesReferencesAgainstABase) {
    auto base = Url::parse("https://a.com/x/y?q#f");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"z", "https://a.com/x/z"},
        {"../b", "https://a.com/b"},
        {"/c", "https://a.com/c"},
        {"//B.com/p", "https://b.com/p"},
        {"?n", "https://a.com/x/y?n"},
        {"#g", "https://a.com/x/y?q#g"},
        {"", "https://a.com/x/y?q"},
        {"http://other.org", "http://other.org/"},
        {"HTTPS://A.com:443", "https://a.com/"},
    };
    for (const auto& [reference, expected] : cases) {
        auto joined = base->join(reference);
        ASSERT_TRUE(joined) << reference << ": " << joined.error();
        EXPECT_EQ(joined->to_string(), expected) << reference;
    }
    // An absolute reference with an invalid host fails the join just as it would fail to parse.
    EXPECT_FALSE(base->join("https://exa mple.com/"));
}

// A base without a host or hierarchical path cannot take a relative reference, only an absolute
// one.
TEST(Url, ResolvesOnlyAbsoluteReferencesAgainstAUrlWithoutHost) {
    auto blank = Url::parse("about:blank");
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->join("x"));
    EXPECT_EQ(blank->join("https://b.com")->to_string(), "https://b.com/");
}

// Equality compares normalised forms, so different spellings of one address are equal while a
// change of scheme is not.
TEST(Url, ComparesNormalisedSpellingsEqual) {
    EXPECT_EQ(*Url::parse("HTTPS://Example.com:443"), *Url::parse("https://example.com/"));
    EXPECT_NE(*Url::parse("https://example.com/"), *Url::parse("http://example.com/"));
}

}  // namespace
}  // namespace quor
