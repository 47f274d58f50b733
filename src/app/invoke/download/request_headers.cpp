/*
 * Builds a download's request headers: a Cookie from the window's cookies for the URL, the page's
 * user agent, and a Referer derived from a trusted page URL. Each value that fails
 * is_valid_header_value is left out instead of sent.
 */
#include "app/invoke/download/request_headers.hpp"

#include "shell/window.hpp"
#include "util/url.hpp"

namespace quor::invoke {
namespace {

bool is_http_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// An http(s) URL as a browser sends it for a referrer: no user name, password or fragment.
std::string without_credentials_and_fragment(const Url& url) {
    // Built from origin, path and query, so user name, password and fragment are left out.
    std::string text = url.origin() + url.path();
    if (url.query()) text += "?" + *url.query();
    return text;
}

std::optional<std::string> referer_for(const std::string& source_text, const Url& request_url) {
    auto source = Url::parse(source_text);
    if (!source) return std::nullopt;
    // A referrer needs http(s) on both the source and the request; otherwise none is sent.
    if (!is_http_scheme(source->scheme()) || !is_http_scheme(request_url.scheme())) {
        return std::nullopt;
    }
    // Same origin: the full URL without credentials or fragment.
    if (source->origin() == request_url.origin()) return without_credentials_and_fragment(*source);
    // From https to http nothing is sent.
    if (source->scheme() == "https" && request_url.scheme() == "http") return std::nullopt;
    // The origin is written with an ASCII (punycode) host already.
    return source->origin() + "/";
}

}  // namespace

bool is_valid_header_value(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes other than tab, and DEL, are refused; bytes of 0x80 and above pass through
        // the unsigned cast.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
    }
    return true;
}

std::optional<std::string> trusted_page_url(const std::optional<std::string>& page_url,
                                            const std::optional<Url>& webview_url) {
    // Trusted only when the page URL parses and has the same origin as the web view's http(s) URL.
    if (!page_url || !webview_url) return std::nullopt;
    auto page = Url::parse(*page_url);
    if (!page) return std::nullopt;
    if (!is_http_scheme(webview_url->scheme())) return std::nullopt;
    if (page->origin() != webview_url->origin()) return std::nullopt;
    return page->to_string();
}

std::optional<std::string> cookie_header_for(shell::Window& window, const Url& url) {
    const auto cookies = window.cookies_for_url(url.to_string());
    // A failed lookup and an empty list both mean no Cookie header.
    if (!cookies || cookies->empty()) return std::nullopt;
    std::string header;
    for (const auto& cookie : *cookies) {
        if (!header.empty()) header += "; ";
        header += cookie.name;
        header += '=';
        header += cookie.value;
    }
    // One bad byte in any cookie drops the whole header.
    if (!is_valid_header_value(header)) return std::nullopt;
    return header;
}

platform::HttpHeaders download_request_headers(const std::optional<std::string>& cookie,
                                               const std::optional<std::string>& user_agent,
                                               const std::optional<std::string>& referrer_source,
                                               const Url& request_url) {
    platform::HttpHeaders headers;
    if (cookie) headers.push_back({"Cookie", *cookie});
    // An invalid user agent is dropped silently, and the client's own is left in its place.
    if (user_agent && is_valid_header_value(*user_agent)) {
        headers.push_back({"User-Agent", *user_agent});
    }
    if (referrer_source) {
        if (auto referer = referer_for(*referrer_source, request_url);
            referer && is_valid_header_value(*referer)) {
            headers.push_back({"Referer", std::move(*referer)});
        }
    }
    return headers;
}

}  // namespace quor::invoke
