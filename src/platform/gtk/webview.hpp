#pragma once

// The platform web view on WebKitGTK: one per WebKitWebView, made and owned by the shell's window
// that holds the view, living exactly as long as it.
//
// Threading: main thread only (GTK). Downloads reach a web view through its WebKitWebContext:
// route_downloads() must have been called once for every context the views are made with.

#include "platform/gtk/download_display.hpp"
#include "platform/gtk/glib_handles.hpp"
#include "platform/known_folders.hpp"
#include "platform/webview.hpp"

#include <webkit2/webkit2.h>

#include <vector>

namespace quor::platform::gtk {

class WebView final : public platform::WebView {
  public:
    // `folders` gives the proposed download folder and must outlive the web view.
    WebView(WebKitWebView* view, const KnownFolders& folders = system_known_folders());
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    Result<void> add_download_starting(DownloadStartingHandler handler) override;
    Result<void> add_process_failed(ProcessFailedHandler handler) override;
    Result<void> navigate(std::string_view url) override;
    Result<void> reload() override;
    Result<void> show_error_page(std::string_view html) override;
    Result<std::string> url() const override;
    Result<std::string> document_mime_type() const override;
    Result<void> go_back() override;
    Result<void> go_forward() override;
    Result<void> set_password_autosave_enabled(bool enabled) override;

    WebKitWebView* view() const { return m_view; }
    // The panel that lists this view's downloads, for the window to lay over the view.
    GtkWidget* download_display() const { return m_downloads.widget(); }

    // Called once each download of this view has been given its destination or refused one,
    // after the handlers ran. The handler may not destroy the view before it returns.
    void on_download_decided(std::function<void()> handler) {
        m_download_decided = std::move(handler);
    }

    // Asked first for each download of this view, before any handler: a download it refuses is
    // cancelled before anything is written, and the handlers never hear of it (as the download
    // event of a browser's web view never fires for a download the browser blocked).
    void gate_downloads(std::function<bool(WebKitDownload*)> gate) {
        m_download_gate = std::move(gate);
    }

    // The platform web view of a WebKitWebView, or null for a view made outside the shell.
    static WebView* from_view(WebKitWebView* view);

    // Sends the downloads of the context's views to their web views' download-starting handlers.
    static void route_downloads(WebKitWebContext* context);

  private:
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name,
                                          gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static void on_responsive_changed(GObject*, GParamSpec*, gpointer self);

    bool decide_destination(WebKitDownload* download, const char* suggested_name);
    void raise_process_failed(ProcessFailedKind kind);

    WebKitWebView* m_view;
    const KnownFolders& m_folders;
    std::vector<DownloadStartingHandler> m_download_handlers;
    DownloadDisplay m_downloads;
    std::vector<ProcessFailedHandler> m_process_failed_handlers;
    std::function<void()> m_download_decided;
    std::function<bool(WebKitDownload*)> m_download_gate;
    SignalConnection m_terminated;
    SignalConnection m_responsive;
};

}  // namespace quor::platform::gtk
