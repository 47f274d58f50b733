#include "platform/gtk/response_policy.hpp"

#include "platform/gtk/glib_handles.hpp"

#include <libsoup/soup.h>

namespace quor::platform::gtk {

namespace {

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) return false;
    char* raw = nullptr;
    const bool found = soup_message_headers_get_content_disposition(headers, &raw, nullptr);
    const GCharPtr disposition(raw);
    return found && disposition && g_ascii_strcasecmp(disposition.get(), "attachment") == 0;
}

// An error page of the server is shown (or left to WebKit), never saved as the file asked for.
bool is_success(WebKitURIResponse* response) {
    const guint status = webkit_uri_response_get_status_code(response);
    // Responses without HTTP (data:, blob:) have no status.
    return status == 0 || (status >= 200 && status < 300);
}

// True when the response is better saved than shown.
bool response_is_download(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (!response || !is_success(response)) return false;
    return is_attachment(response) ||
           !webkit_response_policy_decision_is_mime_type_supported(decision);
}

}  // namespace

bool download_unshowable_response(WebKitResponsePolicyDecision* decision) {
    if (!response_is_download(decision)) return false;
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return true;
}

}  // namespace quor::platform::gtk
