#include "platform/gtk/webview.hpp"

#include "platform/gtk/response_policy.hpp"
#include "platform/gtk/webkit_compat.hpp"
#include "util/folder_handle.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::platform::gtk {

namespace fs = std::filesystem;

namespace {

constexpr const char* k_view_key = "quor-platform-webview";

constexpr const char* k_operation_key = "quor-download-operation";

constexpr const char* k_error_page_address = "about:blank";

// WebKit writes the body beside the destination under the destination's name and this suffix,
// and moves it over the destination (which it creates first, empty) once it is complete.
constexpr const char* k_partial_suffix = ".wkdownload";

// One WebKit download, followed from its destination to its end. The download holds it (as
// object data) for as long as it lives; others may hold it longer.
class Operation final : public DownloadOperation {
  public:
    explicit Operation(WebKitDownload* download) : m_download(download) {}

    void add_ended(std::function<void()> handler) override {
        if (!m_ended) m_ended_handlers.push_back(std::move(handler));
    }

    void cancel() override {
        if (m_ended) return;
        // The engine removes its partial file itself once the cancel reaches it, which may be
        // after this process has gone: what it has written goes here and now.
        webkit_download_cancel(m_download);
        remove_files();
        end();
    }

    // Through the folder opened when the download got its destination: the folder's path may lead
    // elsewhere by now (renamed, swapped for a link), and nothing there is this download's.
    void remove_files() {
        if (!m_folder || !m_destination) return;
        const std::string name = m_destination->filename().string();
        (void)m_folder->remove(name);
        (void)m_folder->remove(name + k_partial_suffix);
    }

    // The download goes on at `destination`; it ends with WebKit's "finished" signal, which
    // follows a failure and a cancel too.
    void start(const fs::path& destination) {
        m_destination = destination;
        if (auto folder = FolderHandle::open(destination.parent_path())) {
            m_folder = std::move(*folder);
        } else {
            log_line("Cannot open download directory {}: {}", destination.parent_path().string(),
                     folder.error());
        }
        g_signal_connect(m_download, "failed",
                         G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                             static_cast<Operation*>(data)->m_failed = true;
                         }),
                         this);
        g_signal_connect(m_download, "finished",
                         G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
                             auto* self = static_cast<Operation*>(data);
                             // A short body is a failed download: nothing stays under the
                             // name a whole file would have.
                             if (!self->m_failed && download_arrived_incomplete(download)) {
                                 self->remove_files();
                             }
                             self->end();
                         }),
                         this);
    }

    void end() {
        if (m_ended) return;
        m_ended = true;
        auto handlers = std::exchange(m_ended_handlers, {});
        for (auto& handler : handlers) handler();
    }

  private:
    WebKitDownload* m_download;
    std::optional<fs::path> m_destination;
    std::shared_ptr<const FolderHandle> m_folder;
    std::vector<std::function<void()>> m_ended_handlers;
    bool m_failed = false;
    bool m_ended = false;
};

// The arguments of one WebKit download while its handlers decide on it.
class DownloadArgs final : public DownloadStartingEventArgs {
  public:
    DownloadArgs(Result<fs::path> proposed, std::shared_ptr<Operation> operation)
        : m_path(std::move(proposed)), m_operation(std::move(operation)) {}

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
    std::string partial_file_suffix() const override { return k_partial_suffix; }
    std::shared_ptr<DownloadOperation> download_operation() override { return m_operation; }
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
    std::shared_ptr<Operation> m_operation;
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
    : m_view(view), m_folders(folders), m_downloads(GTK_WIDGET(view)) {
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
    QUOR_MAIN_THREAD_ONLY();
    return view ? static_cast<WebView*>(g_object_get_data(G_OBJECT(view), k_view_key)) : nullptr;
}

Result<void> WebView::add_download_starting(DownloadStartingHandler handler) {
    QUOR_MAIN_THREAD_ONLY();
    m_download_handlers.push_back(std::move(handler));
    return {};
}

Result<void> WebView::add_process_failed(ProcessFailedHandler handler) {
    QUOR_MAIN_THREAD_ONLY();
    m_process_failed_handlers.push_back(std::move(handler));
    return {};
}

Result<void> WebView::navigate(std::string_view url) {
    QUOR_MAIN_THREAD_ONLY();
    const std::string text(url);
    GCharPtr scheme(g_uri_parse_scheme(text.c_str()));
    if (!scheme) {
        return unexpected("Not an absolute URL: " + text);
    }
    webkit_web_view_load_uri(m_view, text.c_str());
    return {};
}

Result<void> WebView::reload() {
    QUOR_MAIN_THREAD_ONLY();
    webkit_web_view_reload(m_view);
    return {};
}

Result<void> WebView::show_error_page(std::string_view html) {
    QUOR_MAIN_THREAD_ONLY();
    const std::string text(html);
    // Under an address of its own: shown under the page's address, the engine takes a load of
    // that address from the page for a reload of the stand-in, and shows nothing.
    webkit_web_view_load_alternate_html(m_view, text.c_str(), k_error_page_address, nullptr);
    return {};
}

Result<std::string> WebView::document_mime_type() const {
    QUOR_MAIN_THREAD_ONLY();
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    if (!type) return unexpected("The web view shows no document");
    return std::string(type);
}

Result<std::string> WebView::url() const {
    QUOR_MAIN_THREAD_ONLY();
    const char* uri = webkit_web_view_get_uri(m_view);
    if (!uri) return unexpected("The web view has no address");
    return std::string(uri);
}

// Like a browser's buttons, a step with no page to go to changes nothing and is no error.
Result<void> WebView::go_back() {
    QUOR_MAIN_THREAD_ONLY();
    if (webkit_web_view_can_go_back(m_view)) webkit_web_view_go_back(m_view);
    return {};
}

Result<void> WebView::go_forward() {
    QUOR_MAIN_THREAD_ONLY();
    if (webkit_web_view_can_go_forward(m_view)) webkit_web_view_go_forward(m_view);
    return {};
}

Result<void> WebView::set_password_autosave_enabled(bool enabled) {
    QUOR_MAIN_THREAD_ONLY();
    // WebKitGTK keeps no passwords of its own, so "off" is what it always is.
    if (enabled) {
        return unexpected("Password autosave is not supported on this platform");
    }
    return {};
}

void WebView::route_downloads(WebKitWebContext* context) {
    QUOR_MAIN_THREAD_ONLY();
    g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

void WebView::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    QUOR_MAIN_THREAD_ONLY();
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
}

gboolean WebView::on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
    QUOR_MAIN_THREAD_ONLY();
    WebView* self = from_view(webkit_download_get_web_view(download));
    if (!self || self->m_download_handlers.empty()) {
        return FALSE;  // WebKit's own choice: the download folder, under the suggested name
    }
    return self->decide_destination(download, suggested_name) ? TRUE : FALSE;
}

bool WebView::decide_destination(WebKitDownload* download, const char* suggested_name) {
    QUOR_MAIN_THREAD_ONLY();
    if (m_download_gate && !m_download_gate(download)) {
        webkit_download_cancel(download);
        if (m_download_decided) m_download_decided();
        return true;
    }
    Result<fs::path> proposed = m_folders.downloads();
    if (proposed) {
        // The name the page chose, as a download attribute names it, comes with the mark.
        WebKitURIRequest* request = webkit_download_get_request(download);
        const auto chosen =
            marked_download_name(request ? webkit_uri_request_get_uri(request) : nullptr);
        if (chosen && !chosen->empty()) suggested_name = chosen->c_str();
        // The suggested name is the server's or the page's: only its last component counts.
        const fs::path name = fs::path(suggested_name ? suggested_name : "").filename();
        proposed = *proposed / name;
    }
    auto operation = std::make_shared<Operation>(download);
    g_object_set_data_full(
        G_OBJECT(download), k_operation_key, new std::shared_ptr<Operation>(operation),
        [](gpointer data) { delete static_cast<std::shared_ptr<Operation>*>(data); });
    DownloadArgs args(std::move(proposed), operation);
    auto handlers = m_download_handlers;  // a handler may add another
    for (auto& handler : handlers) {
        handler(*this, args);
    }
    if (args.cancel() || !args.path()) {
        webkit_download_cancel(download);
        operation->end();
        if (m_download_decided) m_download_decided();
        return true;
    }
    operation->start(*args.path());
    compat::set_download_destination(download, *args.path());
    std::weak_ptr<Operation> weak_operation = operation;
    m_downloads.follow(download, *args.path(), [weak_operation] {
        if (auto live = weak_operation.lock()) live->cancel();
    });
    if (auto hold = args.take_hold()) hold_until_ended(download, std::move(hold));
    if (m_download_decided) m_download_decided();
    return true;
}

void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
    QUOR_MAIN_THREAD_ONLY();
    // Ending the process on purpose (terminate_web_process) is no failure.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    static_cast<WebView*>(self)->raise_process_failed(ProcessFailedKind::render_process_exited);
}

void WebView::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<WebView*>(data);
    if (!webkit_web_view_get_is_web_process_responsive(self->m_view)) {
        self->raise_process_failed(ProcessFailedKind::render_process_unresponsive);
    }
}

void WebView::raise_process_failed(ProcessFailedKind kind) {
    QUOR_MAIN_THREAD_ONLY();
    auto handlers = m_process_failed_handlers;
    for (auto& handler : handlers) {
        handler(*this, kind);
    }
}

}  // namespace quor::platform::gtk
