/*
 * Implements a small HTTP/1.1 server on a loopback port for tests, serving one request per
 * connection. The constructor binds a port chosen by the kernel and starts an acceptor thread that
 * polls the listener and gives each accepted connection its own thread. Each connection reads one
 * request head, records it under the mutex, asks the route for a response and writes it with
 * Content-Length and Connection: close. The destructor stops and joins the acceptor, then joins
 * every connection thread, so a route that blocks keeps the destructor waiting.
 */
#include "unit/download/test_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace quor::testing {
namespace {

// Loops because send may write only part of the data; MSG_NOSIGNAL makes a peer that closed return
// an error instead of raising SIGPIPE. A zero or negative result ends the loop with false.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Passing both ranges makes strings of different lengths unequal; the cast to unsigned char keeps
// tolower defined for bytes above 127.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Reads until the blank line that ends the head; any body bytes are ignored, and a peer that
// closes or fails before then yields none.
std::optional<TestRequest> read_request(int fd) {
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    TestRequest request;
    std::string_view rest(data);
    // Only the head is parsed, cut at its blank line.
    rest = rest.substr(0, rest.find("\r\n\r\n"));
    const auto line_end = rest.find("\r\n");
    const std::string_view request_line = rest.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    // A request line with no headers after it leaves nothing to scan.
    rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            // The value keeps everything after the first colon, minus leading spaces; lines
            // without a colon are skipped.
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 2);
    }
    return request;
}

}  // namespace

// Returns the first header whose name matches ignoring case, so "cookie" finds "Cookie"; none if
// absent.
std::optional<std::string> TestRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

// Lets a client recompute any byte from its offset: offset 0 gives 'a', offset 1 gives 'h', and
// offset 4093 gives (28651 + 1) % 26 = 0, 'a' again.
char TestHttpServer::generated_byte(std::uint64_t offset) {
    return static_cast<char>('a' + (offset * 7 + offset / 4093) % 26);
}

// The zeroed address leaves the port 0 so the kernel chooses one, which getsockname reads back;
// any failure throws with the errno text.
TestHttpServer::TestHttpServer(Route route) : m_route(std::move(route)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("test server: ") + std::strerror(errno));
    }
    m_port = ntohs(address.sin_port);
    // The acceptor starts only after m_port is set and the listener is ready.
    m_acceptor = std::thread([this] { accept_loop(); });
}

// The flag and shutdown make the poll loop end; the listener is closed only after the acceptor has
// joined. Connection threads are swapped out under the lock but joined outside it, since each one
// takes m_mutex to record its request.
TestHttpServer::~TestHttpServer() {
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listener);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& connection : connections) connection.join();
}

std::string TestHttpServer::url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(target);
}

std::vector<TestRequest> TestHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// The 100 ms poll timeout makes the loop recheck m_stopping regularly; failed polls or accepts are
// just retried.
void TestHttpServer::accept_loop() {
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard lock(m_mutex);
        // Each connection thread closes its own socket once serve returns, however serve ended.
        m_connections.emplace_back([this, connection] {
            serve(connection);
            ::close(connection);
        });
    }
}

void TestHttpServer::serve(int connection) {
    const auto request = read_request(connection);
    if (!request) return;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(*request);
    }
    // The route runs outside the lock, so a blocking route does not stop other connections from
    // recording requests.
    const TestResponse response = m_route(*request);
    // generated_bytes, when positive, replaces the body as the announced length.
    const std::uint64_t length =
        response.generated_bytes > 0 ? response.generated_bytes : response.body.size();
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // 204 and 304 get neither a Content-Length nor a body.
    const bool bodiless = response.status == 204 || response.status == 304;
    if (!bodiless) head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!send_all(connection, head.data(), head.size()) || bodiless) return;

    // break_off announces the full length but sends half, e.g. 500 of 1001 bytes, then shuts the
    // socket so the client sees the body end early.
    const std::uint64_t sent_bytes = response.break_off ? length / 2 : length;
    if (response.generated_bytes == 0) {
        send_all(connection, response.body.data(), static_cast<std::size_t>(sent_bytes));
    } else {
        // A block of the generated pattern, repeated: the pattern's period divides the block.
        std::vector<char> block(26 * 4093 * 8);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = generated_byte(i);
        // Every send starts at the block's beginning; the block holds 8 periods of 26 × 4093 =
        // 106,418 bytes, so each byte still matches generated_byte at its absolute offset.
        for (std::uint64_t offset = 0; offset < sent_bytes;) {
            const auto size = static_cast<std::size_t>(
                std::min<std::uint64_t>(block.size(), sent_bytes - offset));
            if (!send_all(connection, block.data(), size)) return;
            offset += size;
        }
    }
    if (response.break_off) ::shutdown(connection, SHUT_RDWR);
}

}  // namespace quor::testing
