/*
 * Decides whether a response is saved instead of shown, and reads the download mark from an
 * address's fragment. `download_unshowable_response` asks `response_is_download`, which first
 * rejects unsuccessful statuses and then takes an attachment disposition, a marked request address
 * or a MIME type the engine cannot show as reason to download.
 */
#include "platform/gtk/response_policy.hpp"

#include "platform/download_mark.hpp"
#include "platform/gtk/glib_handles.hpp"
#include "util/main_thread_check.hpp"

#include <libsoup/soup.h>

#include <string_view>

namespace quor::platform::gtk {

namespace {

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) return false;
    char* raw = nullptr;
    // `raw` is freed through `GCharPtr` whether or not a header was found; the type compares
    // without case, so "Attachment" counts too.
    const bool found = soup_message_headers_get_content_disposition(headers, &raw, nullptr);
    const GCharPtr disposition(raw);
    return found && disposition && g_ascii_strcasecmp(disposition.get(), "attachment") == 0;
}

// An error page of the server is shown (or left to WebKit), never saved as the file asked for.
bool is_success(WebKitURIResponse* response) {
    // A 204 counts as success, while any 3xx, 404 or 500 does not.
    const guint status = webkit_uri_response_get_status_code(response);
    // Responses without HTTP (data:, blob:) have no status.
    return status == 0 || (status >= 200 && status < 300);
}

bool is_marked_for_download(WebKitResponsePolicyDecision* decision) {
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
    return request && marked_download_name(webkit_uri_request_get_uri(request));
}

// True when the response is better saved than shown.
bool response_is_download(WebKitResponsePolicyDecision* decision) {
    QUOR_MAIN_THREAD_ONLY();
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (!response || !is_success(response)) return false;
    return is_attachment(response) || is_marked_for_download(decision) ||
           !webkit_response_policy_decision_is_mime_type_supported(decision);
}

}  // namespace

std::optional<std::string> marked_download_name(const char* uri) {
    if (!uri) return std::nullopt;
    const std::string_view text(uri);
    // Only the text after the first '#' counts as the fragment.
    const auto hash = text.find('#');
    if (hash == std::string_view::npos) return std::nullopt;
    const std::string_view fragment = text.substr(hash + 1);
    const std::string_view mark = download_mark();
    // A fragment equal to the mark yields an empty name; the mark followed by "=report%20v2.pdf"
    // yields "report v2.pdf"; the mark followed by anything other than '=' is no mark.
    if (fragment == mark) return std::string();
    if (!fragment.starts_with(mark) || fragment.size() == mark.size() ||
        fragment[mark.size()] != '=') {
        return std::nullopt;
    }
    const std::string encoded(fragment.substr(mark.size() + 1));
    const GCharPtr name(g_uri_unescape_string(encoded.c_str(), nullptr));
    // When unescaping gives nothing, the name is empty but the address still counts as marked.
    return std::string(name ? name.get() : "");
}

// On false the decision is untouched and the caller's own policy applies.
bool download_unshowable_response(WebKitResponsePolicyDecision* decision) {
    QUOR_MAIN_THREAD_ONLY();
    if (!response_is_download(decision)) return false;
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return true;
}

}  // namespace quor::platform::gtk
