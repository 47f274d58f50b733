/*
 * Runs fetch_small against a loopback TestHttpServer whose routes script successes, redirects,
 * oversized bodies and a missing page, and checks which bodies come back and what error text each
 * refusal carries. kLimits allows 1000 bytes, 5 seconds and 2 redirects, as the expected errors
 * show. Further tests shorten the time limit to see a silent server given up on, and pass
 * addresses that are not http or https.
 */
#include "platform/small_fetch.hpp"
#include "unit/download/test_http_server.hpp"

#include <gtest/gtest.h>

#include <future>

namespace quor::platform {
namespace {

using quor::testing::TestHttpServer;
using quor::testing::TestRequest;
using quor::testing::TestResponse;

const SmallFetchLimits kLimits{1000, std::chrono::milliseconds(5000), 2};

// Makes a real HTTP client for each test; a failure to make one is recorded with its error.
std::unique_ptr<HttpClient> client() {
    auto made = make_http_client();
    EXPECT_TRUE(made) << made.error();
    return std::move(*made);
}

TEST(SmallFetch, AnswersTheBodyOfASuccessAndRefusesEverythingElse) {
    TestHttpServer server([](const TestRequest& request) {
        const auto& t = request.target;
        if (t == "/icon") return TestResponse{200, "OK", {}, "PNG bytes"};
        if (t == "/moved") return TestResponse{302, "Found", {{"Location", "/icon"}}, ""};
        // Redirects to itself, so the third response would exceed the limit of 2 redirects and the
        // fetch fails.
        if (t == "/loop") return TestResponse{302, "Found", {{"Location", "/loop"}}, ""};
        if (t == "/elsewhere") {
            // A redirect to a non-web scheme is refused rather than followed.
            return TestResponse{302, "Found", {{"Location", "file:///etc/passwd"}}, ""};
        }
        // Exactly 1000 bytes is still accepted, while /announced, one byte more, is refused; the
        // server states each length in Content-Length.
        if (t == "/exact") return TestResponse{200, "OK", {}, std::string(1000, 'x')};
        if (t == "/announced") return TestResponse{200, "OK", {}, std::string(1001, 'x')};
        if (t == "/streamed") return TestResponse{200, "OK", {}, {}, 64 * 1024};
        return TestResponse{404, "Not Found", {}, "missing"};
    });
    struct Case {
        std::string target;
        std::string body;   // when fetched
        std::string error;  // a part of the error otherwise
    };
    // Errors are matched as substrings, so the cases pin only the meaningful part of each message.
    const std::vector<Case> cases = {
        {"/icon", "PNG bytes", ""},
        {"/moved", "PNG bytes", ""},
        {"/exact", std::string(1000, 'x'), ""},
        {"/missing", "", "answered 404"},
        {"/loop", "", "redirects more than 2 times"},
        {"/elsewhere", "", "file:///etc/passwd is no http or https address"},
        {"/announced", "", "larger than 1000 bytes"},
        {"/streamed", "", "larger than 1000 bytes"},
    };
    auto http = client();
    for (const auto& c : cases) {
        const auto fetched = fetch_small(*http, server.url(c.target), kLimits);
        if (c.error.empty()) {
            ASSERT_TRUE(fetched) << c.target << ": " << fetched.error();
            EXPECT_EQ(*fetched, c.body) << c.target;
        } else {
            ASSERT_FALSE(fetched) << c.target;
            EXPECT_NE(fetched.error().find(c.error), std::string::npos)
                << c.target << ": " << fetched.error();
        }
    }
    // No request the server received, including those reached by redirects, carried a Cookie
    // header.
    for (const auto& request : server.requests()) {
        EXPECT_FALSE(request.header("Cookie")) << request.target;
    }
}

TEST(SmallFetch, GivesUpOnAServerThatDoesNotAnswerWithinTheTimeLimit) {
    // The handler blocks on this shared future, so the 200 ms limit expires first; set_value runs
    // after the fetch so the connection thread can return and the server's destructor, which joins
    // every connection thread, does not wait forever.
    std::promise<void> release;
    auto released = release.get_future().share();
    TestHttpServer server([released](const TestRequest&) {
        released.wait();
        return TestResponse{200, "OK", {}, "late"};
    });
    // Zero redirects allowed; only the time limit matters here.
    const auto fetched =
        fetch_small(*client(), server.url("/slow"), {1000, std::chrono::milliseconds(200), 0});
    release.set_value();
    ASSERT_FALSE(fetched);
    EXPECT_NE(fetched.error().find("timed out"), std::string::npos) << fetched.error();
}

TEST(SmallFetch, RefusesAddressesThatAreNotWebAddresses) {
    auto http = client();
    // A local file, a data address and a relative name; each is refused without a usable answer.
    for (const std::string url : {"file:///etc/passwd", "data:image/png;base64,AAAA", "icon.png"}) {
        EXPECT_FALSE(fetch_small(*http, url, kLimits)) << url;
    }
}

}  // namespace
}  // namespace quor::platform
