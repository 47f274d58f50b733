#include "platform/gtk/webview.hpp"

#include "platform/gtk/webkit_compat.hpp"

#include <string>

namespace quor::platform::gtk {

namespace fs = std::filesystem;

namespace {

constexpr const char* k_view_key = "quor-platform-webview";

// The arguments of one WebKit download while its handlers decide on it.
class DownloadArgs final : public DownloadStartingEventArgs {
  public:
    explicit DownloadArgs(Result<fs::path> proposed) : m_path(std::move(proposed)) {}

    Result<void> put_cancel(bool cancel) override {
        m_cancel = cancel;
        return {};
    }
    Result<fs::path> result_file_path() const override { return m_path; }
    Result<void> put_result_file_path(const fs::path& path) override {
        if (!path.is_absolute()) {
            return unexpected("A download's result path must be absolute: " + path.string());
        }
        m_path = path;
        return {};
    }
    // WebKitGTK has no download display of its own; the value changes nothing here.
    Result<void> put_handled(bool) override { return {}; }
    Result<void> hold_until_created(std::shared_ptr<void> hold) override {
        m_hold = std::move(hold);
        return {};
    }

    bool cancel() const { return m_cancel; }
    const Result<fs::path>& path() const { return m_path; }
    std::shared_ptr<void> take_hold() { return std::move(m_hold); }

  private:
    bool m_cancel = false;
    Result<fs::path> m_path;
    std::shared_ptr<void> m_hold;
};

constexpr const char* k_hold_key = "quor-download-hold";

// The download keeps what its handlers asked to hold until it ends; WebKit creates the file at
// some point in between.
void hold_until_ended(WebKitDownload* download, std::shared_ptr<void> hold) {
    g_object_set_data_full(G_OBJECT(download), k_hold_key,
                           new std::shared_ptr<void>(std::move(hold)),
                           [](gpointer held) { delete static_cast<std::shared_ptr<void>*>(held); });
    // Swapped: the download comes first, whatever else the signal carries.
    const auto release = +[](GObject* ended) { g_object_set_data(ended, k_hold_key, nullptr); };
    g_signal_connect_swapped(download, "failed", G_CALLBACK(release), download);
    g_signal_connect_swapped(download, "finished", G_CALLBACK(release), download);
}

}  // namespace

WebView::WebView(WebKitWebView* view, const KnownFolders& folders)
    : m_view(view), m_folders(folders) {
    g_object_set_data(G_OBJECT(m_view), k_view_key, this);
    m_terminated =
        connect_signal(m_view, "web-process-terminated", &on_web_process_terminated, this);
    m_responsive =
        connect_signal(m_view, "notify::is-web-process-responsive", &on_responsive_changed, this);
}

WebView::~WebView() {
    if (from_view(m_view) == this) {
        g_object_set_data(G_OBJECT(m_view), k_view_key, nullptr);
    }
}

WebView* WebView::from_view(WebKitWebView* view) {
    return view ? static_cast<WebView*>(g_object_get_data(G_OBJECT(view), k_view_key)) : nullptr;
}

Result<void> WebView::add_download_starting(DownloadStartingHandler handler) {
    m_download_handlers.push_back(std::move(handler));
    return {};
}

Result<void> WebView::add_process_failed(ProcessFailedHandler handler) {
    m_process_failed_handlers.push_back(std::move(handler));
    return {};
}

Result<void> WebView::navigate(std::string_view url) {
    const std::string text(url);
    GCharPtr scheme(g_uri_parse_scheme(text.c_str()));
    if (!scheme) {
        return unexpected("Not an absolute URL: " + text);
    }
    webkit_web_view_load_uri(m_view, text.c_str());
    return {};
}

Result<void> WebView::reload() {
    webkit_web_view_reload(m_view);
    return {};
}

// Like a browser's buttons, a step with no page to go to changes nothing and is no error.
Result<void> WebView::go_back() {
    if (webkit_web_view_can_go_back(m_view)) webkit_web_view_go_back(m_view);
    return {};
}

Result<void> WebView::go_forward() {
    if (webkit_web_view_can_go_forward(m_view)) webkit_web_view_go_forward(m_view);
    return {};
}

Result<void> WebView::set_password_autosave_enabled(bool enabled) {
    // WebKitGTK keeps no passwords of its own, so "off" is what it always is.
    if (enabled) {
        return unexpected("Password autosave is not supported on this platform");
    }
    return {};
}

void WebView::route_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

void WebView::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
}

gboolean WebView::on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
    WebView* self = from_view(webkit_download_get_web_view(download));
    if (!self || self->m_download_handlers.empty()) {
        return FALSE;  // WebKit's own choice: the download folder, under the suggested name
    }
    return self->decide_destination(download, suggested_name) ? TRUE : FALSE;
}

bool WebView::decide_destination(WebKitDownload* download, const char* suggested_name) {
    Result<fs::path> proposed = m_folders.downloads();
    if (proposed) {
        // The suggested name is the server's or the page's: only its last component counts.
        const fs::path name = fs::path(suggested_name ? suggested_name : "").filename();
        proposed = *proposed / name;
    }
    DownloadArgs args(std::move(proposed));
    auto handlers = m_download_handlers;  // a handler may add another
    for (auto& handler : handlers) {
        handler(*this, args);
    }
    if (args.cancel() || !args.path()) {
        webkit_download_cancel(download);
        return true;
    }
    compat::set_download_destination(download, *args.path());
    if (auto hold = args.take_hold()) hold_until_ended(download, std::move(hold));
    return true;
}

void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
    // Ending the process on purpose (terminate_web_process) is no failure.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    static_cast<WebView*>(self)->raise_process_failed(ProcessFailedKind::render_process_exited);
}

void WebView::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebView*>(data);
    if (!webkit_web_view_get_is_web_process_responsive(self->m_view)) {
        self->raise_process_failed(ProcessFailedKind::render_process_unresponsive);
    }
}

void WebView::raise_process_failed(ProcessFailedKind kind) {
    auto handlers = m_process_failed_handlers;
    for (auto& handler : handlers) {
        handler(*this, kind);
    }
}

}  // namespace quor::platform::gtk
