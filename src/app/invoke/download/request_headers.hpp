#pragma once

// The headers of a download request: the page's cookies for the URL, its user agent and the
// referrer a browser would send.

#include "platform/http_client.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quor {
class Url;
}
namespace quor::shell {
class Window;
}

namespace quor::invoke {

// No control characters but the tab (0-8, 10-31 and 127); bytes beyond ASCII are fine.
bool is_valid_header_value(std::string_view text);

// The page URL the page reported, serialized, when it has the origin of what the window shows
// (an HTTP(S) URL); none otherwise. Keeps a page from naming another site as its referrer.
std::optional<std::string> trusted_page_url(const std::optional<std::string>& page_url,
                                            const std::optional<Url>& webview_url);

// The web view's cookies for `url` as one Cookie value ("a=1; b=2"), or none when there are none,
// the lookup fails or the result would not be a valid header value.
std::optional<std::string> cookie_header_for(shell::Window& window, const Url& url);

// Cookie, User-Agent and Referer, in that order, each only when it applies. The Referer follows
// the browser's default policy: the whole source (without credentials and fragment) for the same
// origin, only its origin and "/" across origins, nothing from https to http.
platform::HttpHeaders download_request_headers(const std::optional<std::string>& cookie,
                                               const std::optional<std::string>& user_agent,
                                               const std::optional<std::string>& referrer_source,
                                               const Url& request_url);

}  // namespace quor::invoke
