/*
 * Fetches one address's whole body under a byte cap and follows redirects itself. fetch_small
 * sends one GET per hop through the HttpClient, each with a fresh WholeBody that records the head,
 * declines any non-2xx body and stops once the cap would be passed. After each request the loop
 * reads how the exchange ended, and the recorded head, to return the body, return an error or
 * resolve the Location header into the next address.
 */
#include "platform/small_fetch.hpp"

#include "util/url.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace quor::platform {

namespace {

bool is_web_address(const Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

class WholeBody final : public HttpResponseHandler {
  public:
    explicit WholeBody(std::size_t max_bytes) : m_max_bytes(max_bytes) {}

    // The head is stored before any refusal, so fetch_small can still read a 3xx status and its
    // Location after the body has been declined.
    bool on_head(const HttpResponseHead& head) override {
        m_head = head;
        if (head.status < 200 || head.status > 299) return false;
        // A length announced beyond the cap is refused before a byte is read.
        if (const auto* length = head.header("Content-Length")) {
            char* end = nullptr;
            // A Content-Length with no leading digits leaves end at the start and is ignored; the
            // cap is then enforced chunk by chunk.
            const unsigned long long announced = std::strtoull(length->c_str(), &end, 10);
            if (end != length->c_str() && announced > m_max_bytes) {
                m_too_large = true;
                return false;
            }
        }
        return true;
    }

    bool on_chunk(std::span<const char> chunk) override {
        // The cap counts every byte so far: with max_bytes 1000 and 900 held, a 200-byte chunk is
        // refused rather than trimmed.
        if (m_body.size() + chunk.size() > m_max_bytes) {
            m_too_large = true;
            return false;
        }
        m_body.append(chunk.data(), chunk.size());
        return true;
    }

    const HttpResponseHead& head() const { return m_head; }
    bool too_large() const { return m_too_large; }
    std::string& body() { return m_body; }

  private:
    std::size_t m_max_bytes;
    HttpResponseHead m_head;
    std::string m_body;
    bool m_too_large = false;
};

}  // namespace

Result<std::string> fetch_small(HttpClient& client, const std::string& url,
                                const SmallFetchLimits& limits) {
    auto current = Url::parse(url);
    if (!current) return unexpected(fmt::format("{} is no address: {}", url, current.error()));
    // redirects counts hops already followed: with max_redirects 3, three redirects are followed
    // and a fourth 3xx fails, so at most four requests go out. The scheme check runs on every hop,
    // so a redirect to another scheme fails as well.
    for (int redirects = 0;; ++redirects) {
        if (!is_web_address(*current)) {
            return unexpected(fmt::format("{} is no http or https address", current->to_string()));
        }
        // A new handler per hop, so the byte cap applies to each response on its own; each request
        // is given the whole limits.time_limit.
        WholeBody body(limits.max_bytes);
        const auto exchange = client.get(current->to_string(), {}, body, limits.time_limit);
        // Tested before the end kind, so an oversized answer is reported as too large however the
        // client ended the exchange.
        if (body.too_large()) {
            return unexpected(
                fmt::format("{} is larger than {} bytes", current->to_string(), limits.max_bytes));
        }
        switch (exchange.end) {
            case HttpExchangeEnd::no_response:
            case HttpExchangeEnd::body_failed:
                return unexpected(fmt::format("{}: {}", current->to_string(), exchange.error));
            case HttpExchangeEnd::stopped:
                return unexpected(fmt::format("{}: stopped", current->to_string()));
            case HttpExchangeEnd::body_complete:
                return std::move(body.body());
            case HttpExchangeEnd::head_declined:
                break;
        }
        const int status = body.head().status;
        const std::string* location = body.head().header("Location");
        // Reached for non-2xx answers; anything outside 3xx, and a 3xx without Location, is an
        // error.
        if (status < 300 || status > 399 || location == nullptr) {
            return unexpected(fmt::format("{} answered {}", current->to_string(), status));
        }
        if (redirects == limits.max_redirects) {
            return unexpected(
                fmt::format("{} redirects more than {} times", url, limits.max_redirects));
        }
        // Resolved against the current address, so a relative Location such as "/next" works.
        auto next = current->join(*location);
        if (!next) {
            return unexpected(fmt::format("{} redirects to {}: {}", current->to_string(), *location,
                                          next.error()));
        }
        current = std::move(next);
    }
}

}  // namespace quor::platform
