// Which downloads a window's pages may start: the engine says neither which document asked for a
// download nor whether its user did, so both are read from what the navigation that became the
// download carried. Kept apart from the window itself (window.cpp), whose class it completes.
#include "shell/gtk/window.hpp"

#include "platform/gtk/response_policy.hpp"
#include "shell/gtk/app.hpp"
#include "shell/gtk/view_uri.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <libsoup/soup.h>

#include <utility>

namespace quor::shell::gtk {

namespace {

// Enough for the navigations of a page and its frames between a download's request and its
// response; an older one has long become a page or a download.
constexpr std::size_t k_navigations_kept = 64;

// The address of the document that asked for the download, when it can be told: the top document
// for a download the page scripts marked with the run's mark, the creator of a blob: address, or
// the document the engine names as the referrer. None for a data: address or a document that
// sends no referrer: such a download counts as asked for by a stranger.
std::optional<std::string> asking_document(WebKitDownload* download, WebKitWebView* view) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return std::nullopt;
    if (platform::gtk::marked_download_name(uri)) return current_uri(view);
    const std::string_view address(uri);
    if (address.starts_with("blob:")) return std::string(address.substr(5));
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (referrer && *referrer) return std::string(referrer);
    return std::nullopt;
}

}  // namespace

void Window::note_navigation(WebKitNavigationAction* action) {
    QUOR_MAIN_THREAD_ONLY();
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) return;
    if (m_navigations.size() == k_navigations_kept) m_navigations.pop_front();
    m_navigations.push_back({uri, webkit_navigation_action_is_user_gesture(action) != 0});
}

bool Window::admit_download(WebKitDownload* download) {
    QUOR_MAIN_THREAD_ONLY();
    if (!m_view) return false;
    // The press that opened this pop-up asked for its first load: a page's "open in a new tab"
    // of a file becomes a download whose request carries neither that press nor a referrer.
    if (std::exchange(m_opened_on_press, false)) return true;
    WebKitURIRequest* request = webkit_download_get_request(download);
    const std::string uri =
        request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    // A download no navigation of the page led to was started by the engine for its user (its
    // own context menu): the user's press decides.
    bool on_gesture = true;
    for (auto it = m_navigations.rbegin(); it != m_navigations.rend(); ++it) {
        if (it->uri == uri) {
            on_gesture = it->user_gesture;
            break;
        }
    }
    const auto asking = asking_document(download, m_view);
    const auto& trusted = m_options.trusted_download_document;
    const DownloadAsk ask{asking && (!trusted || trusted(*asking)), on_gesture,
                          platform::gtk::marked_download_name(uri.c_str()).has_value()};
    if (!m_gestures) return false;
    switch (m_download_admission.admit(ask, *m_gestures, m_app.runtime().now())) {
        case DownloadVerdict::allowed:
            return true;
        case DownloadVerdict::refused_without_press:
            log_line("Refused a download that no click of the user in its page asked for");
            return false;
        case DownloadVerdict::refused_burst:
            log_line("Refused a download: the page started {} without a click of the user",
                     DownloadAdmission::k_unpressed_burst);
            return false;
    }
    return false;
}

}  // namespace quor::shell::gtk
