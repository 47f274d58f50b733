#pragma once

// A shell window on GTK 3: one GtkWindow holding one WebKitWebView.
//
// Threading: see shell/window.hpp. The GTK objects are touched on the main thread only; calls from
// other threads are carried there by the application's MainThread.

#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/webview.hpp"
#include "shell/document_keys.hpp"
#include "shell/download_admission.hpp"
#include "shell/gtk/asked_window_state.hpp"
#include "shell/window.hpp"
#include "shell/window_options.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quor::shell::gtk {

class App;
class OpenActivation;
class Transport;

// The token a page's new-window request carries to the window made for it: the requesting view,
// which the new view must be related to, and what listens to the scripts that view runs on (the
// command transport, the pop-up activation reports), which the new view runs on too.
class NewWindowOpener final : public shell::NewWindowOpener {
  public:
    NewWindowOpener(WebKitWebView* view, std::shared_ptr<Transport> transport,
                    std::shared_ptr<OpenActivation> open_activation)
        : m_view(platform::gtk::GObjectPtr<WebKitWebView>::retain(view)),
          m_transport(std::move(transport)),
          m_open_activation(std::move(open_activation)) {}
    WebKitWebView* view() const { return m_view.get(); }
    const std::shared_ptr<Transport>& transport() const { return m_transport; }
    const std::shared_ptr<OpenActivation>& open_activation() const { return m_open_activation; }

  private:
    platform::gtk::GObjectPtr<WebKitWebView> m_view;
    std::shared_ptr<Transport> m_transport;
    std::shared_ptr<OpenActivation> m_open_activation;
};

class Window final : public shell::Window, public std::enable_shared_from_this<Window> {
  public:
    // Main thread only; build() makes the widgets.
    Window(App& app, WindowOptions options);
    ~Window() override;

    Result<void> build(WebKitWebContext* context);

    const std::string& label() const override { return m_label; }
    shell::App& app() override;

    Result<void> show() override;
    Result<void> hide() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;
    Result<bool> is_visible() override;
    Result<bool> is_minimized() override;

    Result<void> maximize() override;
    Result<void> unmaximize() override;
    Result<bool> is_maximized() override;
    Result<void> set_fullscreen(bool fullscreen) override;
    Result<bool> is_fullscreen() override;
    Result<void> set_resizable(bool resizable) override;
    Result<void> start_dragging() override;
    Result<Theme> theme() override;

    Result<void> set_title(const std::string& title) override;
    Result<void> set_icon(const Image& icon) override;
    Result<void> set_zoom(double factor) override;
    Result<void> set_theme(std::optional<Theme> theme) override;
    Result<void> set_badge_count(std::optional<std::int64_t> count) override;
    Result<NativeWindowHandle> native_handle() override;

    Result<void> reload() override;
    Result<void> eval(const std::string& script) override;
    Result<std::string> url() override;
    Result<std::vector<Cookie>> cookies_for_url(const std::string& url) override;
    Result<void> with_webview(std::function<void(platform::WebView&)> callback) override;
    Result<void> request_close() override;

    // Main thread: gives the page its beforeunload chance, which may have the user asked whether
    // to leave. `answer` runs on the main thread with true once the page agreed to close (or
    // has gone, or its process hangs and cannot answer), false when its user chose to stay.
    // Asks made while one is waiting share its answer. The window stays open either way.
    void ask_page_to_close(std::function<void(bool agreed)> answer);

    // Main thread: brings the window forward (see bring_forward) when its page may raise
    // notifications; answers whether it did.
    bool bring_forward_if_notifying();

    // Main thread: the view, or null once the window is gone.
    WebKitWebView* view() const { return m_view; }
    // Main thread: the native window, or null once the window is gone.
    GtkWindow* gtk_window() const { return m_window ? GTK_WINDOW(m_window) : nullptr; }
    // Names this window to the command bridge of its pages (see Transport); random, so a window
    // made later under a closed one's label is never taken for it.
    const std::string& bridge_token() const { return m_bridge_token; }
    // How many of this window's calls wait for their reply (see Transport); any thread. Counted
    // per window, not per set of scripts: a pop-up's calls travel on its opener's, and must not
    // hold the opener's share, also once the pop-up has closed.
    const std::shared_ptr<std::atomic<int>>& waiting_calls() const { return m_waiting_calls; }
    bool take_user_gesture(GestureUse use) override;

  private:
    // Runs `work` with the live window on the main thread: at once there, posted from elsewhere.
    Result<void> request(std::function<void(Window&)> work);
    template <class T>
    Result<T> query(std::function<Result<T>(Window&)> work);

    // Hides the window, keeping where it was; shows it there again. Window managers place a
    // window anew each time it is shown, unless it says where it goes.
    void hide_in_place();
    void show_in_place();

    void install_scripts(WebKitUserContentManager* scripts);
    void identify_to_bridge();
    void apply_geometry();
    void load_start_url();
    // A request for `url` in a window of its own that WebKit would otherwise load in this view
    // (a middle click): it takes the new-window road, as a page's window.open does.
    void open_in_new_window(const std::string& url);
    // The close request of the user or the page: the window-event hook, then the page.
    void close_on_request();
    void close_now();
    void settle_close_ask(bool agreed);
    void on_destroyed();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void on_ready_to_show(WebKitWebView*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    // Settles the ask once the page has handled the close, unless it put a question to its user.
    void await_page_close_answer();
    // The user's presses on the page, counted before the engine hands them to it.
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_touch(GtkWidget*, GdkEventTouch* event, gpointer self);
    // Whether the page scripts run in the document shown now (see shell/document_keys.hpp).
    bool page_scripts_run_here() const;
    void run_document_key(DocumentKey key);
    // An undecorated window showing such a document has no drag strip of the page's: its top band
    // moves the window here instead. True when the press was the band's.
    bool press_on_native_strip(const GdkEventButton& event);
    void toggle_fullscreen();
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus* event, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult* hit, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer self);
    static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                         gpointer self);
    // Shown, no longer minimised, focused: where a click on one of its notifications takes the
    // user.
    void bring_forward();
    // Remembers whether a navigation of the view or its frames ran on the user's gesture: the
    // engine tells it there, and no longer once the navigation has become a download.
    void note_navigation(WebKitNavigationAction* action);
    // Whether a download of this window's pages may go on (see DownloadAdmission).
    bool admit_download(WebKitDownload* download);

    App& m_app;
    const std::string m_label;
    const std::string m_bridge_token;
    const std::shared_ptr<std::atomic<int>> m_waiting_calls = std::make_shared<std::atomic<int>>(0);
    // The user's presses on this window's pages and its pop-ups' (shared with them, whose pages
    // report theirs on the same scripts); set by build().
    std::shared_ptr<UserGestures> m_gestures;
    DownloadAdmission m_download_admission;
    struct NavigationSeen {
        std::string uri;
        bool user_gesture;
    };
    std::deque<NavigationSeen> m_navigations;  // the latest ones, oldest first
    std::set<guint16> m_keys_down;  // hardware key codes; a held key's repeats are no new press
    // When the primary button last went down on the native drag band: a second press soon after
    // completes a double click.
    std::optional<guint32> m_band_press_time;
    // The addresses under the pointer when the engine's context menu last opened, until the next
    // press: its "Open ... in New Window" items may open one of them.
    std::vector<std::string> m_menu_addresses;
    WindowOptions m_options;
    GtkWidget* m_window = nullptr;
    // Maximised and full screen as asked, until the window manager has answered.
    std::unique_ptr<AskedWindowState> m_asked_state;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<platform::gtk::WebView> m_platform_view;
    // Set on the main thread once the window is destroyed, read from any: a worker's call on a
    // gone window is refused at once instead of being handed over for nothing.
    std::atomic<bool> m_gone{false};
    // Shared with the pop-ups of this window's pages, which WebKit keeps on this window's scripts.
    std::shared_ptr<Transport> m_transport;
    // A pop-up's hold on its opener's transport, through which its pages' calls arrive.
    std::shared_ptr<Transport> m_opener_transport;
    // The pop-up activation reports of the scripts this window's pages run on: its own, or, for
    // a pop-up, its opener's.
    std::shared_ptr<OpenActivation> m_open_activation;
    std::string m_starting_uri;     // the URL of the navigation allowed last, until its load starts
    bool m_shown_document = false;  // a document other than the blank one has been shown
    // A pop-up the user's press opened, until its first download or document.
    bool m_opened_on_press = false;
    // Waiting for the page's answer to a close (webkit_web_view_try_close).
    std::vector<std::function<void(bool agreed)>> m_close_answers;
    // The view said "close" during the ask: it does so as well when the page is merely slow to
    // answer (WebKit gives it 50 ms), so the page's own answer is awaited behind it.
    bool m_close_said = false;
    // The page's leave question is open; its user's answer settles the ask.
    bool m_page_asking = false;
    // Counts the settled asks, so that an answer meant for one never settles the next.
    unsigned m_close_round = 0;
    // Where the window was when it was last hidden in its normal state (frame position).
    std::optional<std::pair<int, int>> m_hidden_at;
    // Keeps the window alive while GTK holds it, released when GTK destroys it.
    std::shared_ptr<Window> m_self;
};

// Adds one page script to a web view's scripts: in the page's own (main) world, at document start.
// Main thread. The page-test host injects through this too, so its pages get what windows get.
void add_page_script(WebKitUserContentManager* scripts, const PageScript& page_script);

// A window a page opened with the web view's default behaviour (no handler, or "allow"): a plain
// window around the page's new view, outside the program's labelled windows.
GtkWidget* open_default_popup(WebKitWebView* opener);

}  // namespace quor::shell::gtk
