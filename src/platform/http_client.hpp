#pragma once

// The HTTP client that downloads use outside the web view.
//
// What it does and does not do on its own: it follows no redirect (a 3xx comes back as it is),
// sends no Referer of its own, sends exactly the headers it is given (besides the Host line the
// protocol needs), sets no time-out unless the caller gives one, and hands the body over chunk by
// chunk as it arrives; the body is never held as a whole.
//
// Threading: one client serves any number of requests at once from any threads; each `get`
// blocks its caller until its exchange ends and calls the handler on that same thread.

#include "util/result.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::platform {

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// The status line and header fields of the final response (interim 1xx responses are skipped).
struct HttpResponseHead {
    int status = 0;
    HttpHeaders headers;  // as received; values are the raw bytes without surrounding blanks

    // The first field of that name (compared without regard to ASCII case).
    const std::string* header(std::string_view name) const;
};

// Receives one response. Both calls come from inside `get`, on the caller's thread.
class HttpResponseHandler {
  public:
    virtual ~HttpResponseHandler() = default;
    // The head has arrived. True reads the body into `on_chunk`; false drops the response unread.
    virtual bool on_head(const HttpResponseHead& head) = 0;
    // The next piece of the body, valid only during the call. False stops the transfer.
    virtual bool on_chunk(std::span<const char> chunk) = 0;
};

// How one exchange ended.
enum class HttpExchangeEnd {
    no_response,    // nothing usable came back (connection, TLS, protocol): `error` says why
    head_declined,  // on_head answered false
    body_complete,  // the whole body went to on_chunk
    body_failed,    // the body broke off or was malformed: `error` says why
    stopped,        // on_chunk answered false
};

struct HttpExchange {
    HttpExchangeEnd end = HttpExchangeEnd::no_response;
    std::string error;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // GET `url` with exactly `headers`. With a time limit the whole exchange, body included, ends
    // as `no_response` or `body_failed` once that much time has passed.
    virtual HttpExchange get(const std::string& url, const HttpHeaders& headers,
                             HttpResponseHandler& handler,
                             std::optional<std::chrono::milliseconds> time_limit) = 0;
    // Without a time limit: a download may take as long as it takes.
    HttpExchange get(const std::string& url, const HttpHeaders& headers,
                     HttpResponseHandler& handler) {
        return get(url, headers, handler, std::nullopt);
    }
};

// The client of this build (libcurl), or the library's reason why it cannot be made.
Result<std::unique_ptr<HttpClient>> make_http_client();

}  // namespace quor::platform
