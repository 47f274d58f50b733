/*
 * Exercises the platform HttpClient against TestHttpServer through a RecordingHandler that
 * captures the response head and every body chunk. The tests check that only the given headers
 * plus Host are sent, that a redirect comes back unfollowed, which HttpExchangeEnd each kind of
 * exchange ends with, and what a get returns when nothing listens.
 */
#include "platform/http_client.hpp"
#include "unit/download/test_http_server.hpp"

#include <gtest/gtest.h>

namespace quor::platform {
namespace {

using quor::testing::TestHttpServer;
using quor::testing::TestRequest;
using quor::testing::TestResponse;

// Keeps what arrived; declines the head or stops after the first chunk when told to.
class RecordingHandler final : public HttpResponseHandler {
  public:
    bool read_body = true;
    bool stop_after_first_chunk = false;
    std::optional<HttpResponseHead> head;
    std::string body;
    int chunks = 0;

    bool on_head(const HttpResponseHead& received) override {
        head = received;
        // Returning false declines the body, and the exchange then ends as head_declined without
        // any chunk.
        return read_body;
    }
    bool on_chunk(std::span<const char> chunk) override {
        ++chunks;
        body.append(chunk.data(), chunk.size());
        // Returning false stops reading after this chunk, and the exchange ends as stopped.
        return !stop_after_first_chunk;
    }
};

std::unique_ptr<HttpClient> client() {
    auto made = make_http_client();
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_TRUE(made) << made.error();
    return std::move(*made);
}

TEST(HttpClient, SendsExactlyTheGivenHeadersAndHandsBackARedirectUnfollowed) {
    TestHttpServer server([](const TestRequest& request) {
        if (request.target == "/moved") {
            return TestResponse{302, "Found", {{"Location", "/target"}}, "moved"};
        }
        return TestResponse{200, "OK", {}, "target"};
    });
    RecordingHandler handler;
    const auto exchange = client()->get(
        server.url("/moved"), {{"Cookie", "a=1; b=2"}, {"User-Agent", "Zoë/1.0"}}, handler);

    EXPECT_EQ(exchange.end, HttpExchangeEnd::body_complete) << exchange.error;
    ASSERT_TRUE(handler.head);
    EXPECT_EQ(handler.head->status, 302);
    // The lowercase name finds the "Location" header, so lookup ignores case.
    ASSERT_NE(handler.head->header("location"), nullptr);
    EXPECT_EQ(*handler.head->header("location"), "/target");
    // The redirect's own body is delivered to the handler instead of the target's.
    EXPECT_EQ(handler.body, "moved");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    std::vector<std::string> names;
    for (const auto& [name, value] : requests[0].headers) names.push_back(name);
    // Host is the only header the client adds, and the given ones follow in the order passed.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Cookie", "User-Agent"}));
    EXPECT_EQ(requests[0].header("Cookie"), "a=1; b=2");
    EXPECT_EQ(requests[0].header("User-Agent"), "Zoë/1.0");
}

TEST(HttpClient, ReportsHowEachKindOfExchangeEnded) {
    TestHttpServer server([](const TestRequest& request) {
        if (request.target == "/empty") return TestResponse{204, "No Content", {}, {}};
        if (request.target == "/broken") {
            return TestResponse{200, "OK", {}, std::string(100000, 'x'), 0, true};
        }
        // Fifth field: a 3 MiB body generated by the server, checked below against generated_byte.
        return TestResponse{200, "OK", {}, {}, 3 * 1024 * 1024};
    });
    auto http = client();
    {
        RecordingHandler handler;
        EXPECT_EQ(http->get(server.url("/empty"), {}, handler).end, HttpExchangeEnd::body_complete);
        EXPECT_EQ(handler.head->status, 204);
        // A 204 completes with no chunk delivered at all.
        EXPECT_EQ(handler.chunks, 0);
    }
    {
        RecordingHandler handler;
        const auto exchange = http->get(server.url("/broken"), {}, handler);
        EXPECT_EQ(exchange.end, HttpExchangeEnd::body_failed);
        // A broken body still comes with an error text.
        EXPECT_FALSE(exchange.error.empty());
    }
    {
        RecordingHandler handler;
        handler.read_body = false;
        EXPECT_EQ(http->get(server.url("/large"), {}, handler).end, HttpExchangeEnd::head_declined);
        EXPECT_TRUE(handler.body.empty());
    }
    {
        RecordingHandler handler;
        handler.stop_after_first_chunk = true;
        EXPECT_EQ(http->get(server.url("/large"), {}, handler).end, HttpExchangeEnd::stopped);
        EXPECT_EQ(handler.chunks, 1);
    }
    {
        RecordingHandler handler;
        EXPECT_EQ(http->get(server.url("/large"), {}, handler).end, HttpExchangeEnd::body_complete);
        ASSERT_EQ(handler.body.size(), 3u * 1024 * 1024);
        // Samples every 4099th byte rather than comparing all 3 MiB.
        for (std::size_t i = 0; i < handler.body.size(); i += 4099) {
            ASSERT_EQ(handler.body[i], TestHttpServer::generated_byte(i)) << "offset " << i;
        }
    }
}

TEST(HttpClient, GivesNoResponseWhenNothingListens) {
    std::string url;
    {
        TestHttpServer closed([](const TestRequest&) { return TestResponse{}; });
        // The server is destroyed at the end of this block, so url names a port where nothing
        // listens.
        url = closed.url("/");
    }
    RecordingHandler handler;
    const auto exchange = client()->get(url, {}, handler);
    EXPECT_EQ(exchange.end, HttpExchangeEnd::no_response);
    EXPECT_FALSE(exchange.error.empty());
    // With no response the handler never received a head.
    EXPECT_FALSE(handler.head);
}

}  // namespace
}  // namespace quor::platform
