// platform::HttpClient on libcurl: one share handle (connections, DNS and TLS sessions) for the
// whole client, one easy handle per exchange, the body handed from curl's receive buffer to the
// handler without a copy.

#include "platform/http/curl_library.hpp"
#include "platform/http_client.hpp"
#include "util/ascii_text.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <csignal>
#include <mutex>

namespace quor::platform {
namespace {

// The library as loaded by the client's factory, which every other use comes after.
const CurlLibrary& curl() {
    return **curl_library();
}

// Large reads keep the number of callbacks (and of writes by the handler) low on fast links.
constexpr long k_receive_buffer_bytes = 512L * 1024;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// State of one exchange, reached from curl's callbacks.
struct Exchange {
    HttpResponseHandler& handler;
    HttpResponseHead head;
    bool head_delivered = false;
    bool declined = false;
    bool stopped = false;

    // One header line, as curl hands it over (status lines and the blank line included).
    bool on_header_line(std::string_view line) {
        // Trailers of a chunked body come through here too, after the head was handed over.
        if (head_delivered) return true;
        if (line.starts_with("HTTP/")) {
            // A new response begins (after an interim 1xx one, for instance).
            head = HttpResponseHead{};
            const auto space = line.find(' ');
            if (space != std::string_view::npos && line.size() >= space + 4) {
                head.status = 0;
                for (char digit : line.substr(space + 1, 3)) {
                    if (digit < '0' || digit > '9') return false;
                    head.status = head.status * 10 + (digit - '0');
                }
            }
            return true;
        }
        if (trim_blanks(line).empty()) {
            if (head.status < 200) return true;  // interim response: the real one follows
            head_delivered = true;
            if (!handler.on_head(head)) {
                declined = true;
                return false;
            }
            return true;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
            // An obsolete folded continuation of the previous field.
            head.headers.back().value += ' ';
            head.headers.back().value += trim_blanks(line);
            return true;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        head.headers.push_back({std::string(trim_blanks(line.substr(0, colon))),
                                std::string(trim_blanks(line.substr(colon + 1)))});
        return true;
    }

    static size_t header_callback(char* data, size_t size, size_t count, void* self) {
        const size_t bytes = size * count;
        return static_cast<Exchange*>(self)->on_header_line({data, bytes}) ? bytes : 0;
    }

    static size_t body_callback(char* data, size_t size, size_t count, void* self) {
        auto& exchange = *static_cast<Exchange*>(self);
        const size_t bytes = size * count;
        if (!exchange.handler.on_chunk({data, bytes})) {
            exchange.stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return bytes;
    }
};

class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(CURLSH* share) : m_share(share) {}
    ~CurlHttpClient() override { curl().share_cleanup(m_share); }
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    static Result<std::unique_ptr<HttpClient>> make() {
        if (auto loaded = curl_library(); !loaded) return unexpected(loaded.error());
        static const CURLcode global = [] {
            // With CURLOPT_NOSIGNAL (needed with threads) curl leaves SIGPIPE alone, and a TLS
            // peer that hangs up mid-write would end the whole application: a broken connection
            // must only fail its download.
            std::signal(SIGPIPE, SIG_IGN);
            return curl().global_init(CURL_GLOBAL_DEFAULT);
        }();
        if (global != CURLE_OK) return unexpected(curl().easy_strerror(global));
        CURLSH* share = curl().share_init();
        if (share == nullptr) return unexpected("cannot create a curl share handle");
        auto client = std::make_unique<CurlHttpClient>(share);
        CURLSHcode status = curl().share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlHttpClient::lock);
        if (status == CURLSHE_OK) {
            status = curl().share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlHttpClient::unlock);
        }
        if (status == CURLSHE_OK) {
            status = curl().share_setopt(share, CURLSHOPT_USERDATA, client.get());
        }
        for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
            if (status == CURLSHE_OK) status = curl().share_setopt(share, CURLSHOPT_SHARE, data);
        }
        if (status != CURLSHE_OK) return unexpected(curl().share_strerror(status));
        return std::unique_ptr<HttpClient>(std::move(client));
    }

    HttpExchange get(const std::string& url, const HttpHeaders& headers,
                     HttpResponseHandler& handler,
                     std::optional<std::chrono::milliseconds> time_limit) override {
        Easy easy(curl().easy_init());
        if (!easy) return {HttpExchangeEnd::no_response, "cannot create a curl handle"};

        Slist list;
        bool has_accept = false;
        for (const auto& [name, value] : headers) {
            has_accept = has_accept || equals_ignoring_case(name, "Accept");
            // "Name:" would remove the header; "Name;" is curl's way to send an empty value.
            const auto line =
                value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value);
            if (!append(list, line)) return {HttpExchangeEnd::no_response, "out of memory"};
        }
        // curl adds "Accept: */*" by itself; the request carries only the headers given.
        if (!has_accept && !append(list, "Accept:")) {
            return {HttpExchangeEnd::no_response, "out of memory"};
        }

        Exchange exchange{handler, {}};
        std::array<char, CURL_ERROR_SIZE> error_text{};
        CURL* h = easy.get();
        CURLcode code = CURLE_OK;
        const auto set = [&](CURLoption option, auto value) {
            if (code == CURLE_OK) code = curl().easy_setopt(h, option, value);
        };
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_AUTOREFERER, 0L);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_SHARE, m_share);
        set(CURLOPT_HTTPHEADER, list.get());
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_BUFFERSIZE, k_receive_buffer_bytes);
        set(CURLOPT_ERRORBUFFER, error_text.data());
        set(CURLOPT_HEADERFUNCTION, &Exchange::header_callback);
        set(CURLOPT_HEADERDATA, &exchange);
        set(CURLOPT_WRITEFUNCTION, &Exchange::body_callback);
        set(CURLOPT_WRITEDATA, &exchange);
        if (time_limit) set(CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit->count()));
        if (code != CURLE_OK) return {HttpExchangeEnd::no_response, curl().easy_strerror(code)};

        code = curl().easy_perform(h);
        if (exchange.declined) return {HttpExchangeEnd::head_declined, {}};
        if (exchange.stopped) return {HttpExchangeEnd::stopped, {}};
        if (code == CURLE_OK && exchange.head_delivered)
            return {HttpExchangeEnd::body_complete, {}};
        std::string reason = error_text[0] != '\0' ? std::string(error_text.data())
                                                   : std::string(curl().easy_strerror(code));
        if (code == CURLE_OK) reason = "the server sent no final response";
        return {
            exchange.head_delivered ? HttpExchangeEnd::body_failed : HttpExchangeEnd::no_response,
            std::move(reason)};
    }

  private:
    static bool append(Slist& list, const std::string& line) {
        curl_slist* grown = curl().slist_append(list.get(), line.c_str());
        if (grown == nullptr) return false;
        // The grown list holds the old one.
        static_cast<void>(list.release());
        list.reset(grown);
        return true;
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CurlHttpClient*>(self)->m_locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlHttpClient*>(self)->m_locks[static_cast<std::size_t>(data)].unlock();
    }

    CURLSH* m_share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

}  // namespace

Result<std::unique_ptr<HttpClient>> make_http_client() {
    return CurlHttpClient::make();
}

}  // namespace quor::platform
