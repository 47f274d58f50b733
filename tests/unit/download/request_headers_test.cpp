/*
 * Checks, through tables of cases, which page address is accepted as the address of the page the
 * window shows, which Referer a download request carries for a given source page and target, and
 * the order and filtering of the Cookie, User-Agent and Referer headers. Two helpers parse literal
 * addresses, reporting any that fail, and pick the Referer value out of a header list.
 */
#include "app/invoke/download/request_headers.hpp"
#include "util/url.hpp"

#include <gtest/gtest.h>

namespace quor::invoke {
namespace {

// Parses a literal address for a case; a failure is recorded together with the text and the
// parser's error, so the broken case is named in the output.
Url url(std::string_view text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text << ": " << parsed.error();
    return *parsed;
}

// Returns the value of the first header whose name is exactly "Referer", compared
// case-sensitively, or none when the list has no such header.
std::optional<std::string> referer(const platform::HttpHeaders& headers) {
    for (const auto& header : headers) {
        if (header.name == "Referer") return header.value;
    }
    return std::nullopt;
}

// The table shows the rules: a page on the window's origin is returned with its path, query and
// fragment kept, its host lowercased and the default port 443 dropped. Another host, scheme or
// port gives none. So do an unparseable page, about:blank, a window showing a file address, and
// either side absent.
TEST(TrustedPageUrl, AcceptsOnlyAPageUrlOfTheOriginTheWindowShows) {
    struct Case {
        std::optional<std::string> page_url;
        std::optional<std::string> webview_url;
        std::optional<std::string> trusted;
    };
    const std::vector<Case> cases = {
        {"https://app.test/a/b?q=1#f", "https://app.test/other", "https://app.test/a/b?q=1#f"},
        {"https://APP.test:443/x", "https://app.test/", "https://app.test/x"},
        {"https://evil.test/x", "https://app.test/", std::nullopt},
        {"http://app.test/x", "https://app.test/", std::nullopt},
        {"https://app.test:8443/x", "https://app.test/", std::nullopt},
        {"not a url", "https://app.test/", std::nullopt},
        {"about:blank", "about:blank", std::nullopt},
        {"https://app.test/x", "file:///tmp/app.html", std::nullopt},
        {std::nullopt, "https://app.test/", std::nullopt},
        {"https://app.test/x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // An absent window address stays absent instead of being parsed, so the last case reaches
        // trusted_page_url with no window.
        const auto webview = c.webview_url ? std::optional<Url>(url(*c.webview_url)) : std::nullopt;
        EXPECT_EQ(trusted_page_url(c.page_url, webview), c.trusted)
            << c.page_url.value_or("(none)") << " in " << c.webview_url.value_or("(none)");
    }
}

TEST(DownloadRequestHeaders, SendsTheReferrerABrowserWould) {
    struct Case {
        std::string source;
        std::string request;
        std::optional<std::string> referer;
    };
    const std::vector<Case> cases = {
        {"https://user:pw@app.test/a/b?q=1#frag", "https://app.test/file",
         "https://app.test/a/b?q=1"},
        {"https://app.test/a", "https://cdn.test/file", "https://app.test/"},
        {"https://app.test:8443/a", "https://cdn.test/file", "https://app.test:8443/"},
        {"http://app.test/a?q", "https://cdn.test/file", "http://app.test/"},
        {"http://app.test/a", "http://cdn.test/file", "http://app.test/"},
        {"https://app.test/a", "http://cdn.test/file", std::nullopt},
        {"https://app.test/a", "http://app.test/file", std::nullopt},
        {"ftp://app.test/a", "https://app.test/file", std::nullopt},
        {"not a url", "https://app.test/file", std::nullopt},
    };
    for (const auto& c : cases) {
        // Cookie and user agent are passed as none, so the Referer is the only header that can
        // appear.
        EXPECT_EQ(
            referer(download_request_headers(std::nullopt, std::nullopt, c.source, url(c.request))),
            c.referer)
            << c.source << " -> " << c.request;
    }
}

TEST(DownloadRequestHeaders, PutsCookieUserAgentAndRefererInOrderAndDropsInvalidValues) {
    const auto request = url("https://app.test/file");
    const auto headers = download_request_headers("a=1; b=2", "Zoë Browser/1.0\t(test)",
                                                  "https://app.test/", request);
    // Exactly three headers, in the order Cookie, User-Agent, Referer; the agent with a non-ASCII
    // letter and a tab is passed through unchanged.
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].name, "Cookie");
    EXPECT_EQ(headers[0].value, "a=1; b=2");
    EXPECT_EQ(headers[1].name, "User-Agent");
    EXPECT_EQ(headers[1].value, "Zoë Browser/1.0\t(test)");
    EXPECT_EQ(headers[2].name, "Referer");

    // A user agent holding a line break, a bell or a delete character is dropped, and with no
    // other value to send the list comes back empty.
    for (const std::string agent : {"line\nbreak", "bell\x07", "delete\x7f"}) {
        EXPECT_TRUE(download_request_headers(std::nullopt, agent, std::nullopt, request).empty())
            << agent;
    }
    // With every value absent no header is produced.
    EXPECT_TRUE(
        download_request_headers(std::nullopt, std::nullopt, std::nullopt, request).empty());
}

}  // namespace
}  // namespace quor::invoke
