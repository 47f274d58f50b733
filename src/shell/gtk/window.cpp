#include "shell/gtk/window.hpp"
#include "shell/gtk/services/badge.hpp"

#include "platform/browser_arguments.hpp"
#include "platform/gtk/engine_features.hpp"
#include "platform/gtk/gtk_handles.hpp"
#include "shell/gtk/activation.hpp"
#include "shell/gtk/app.hpp"
#include "shell/gtk/engine_notifications.hpp"
#include "shell/gtk/image_pixbuf.hpp"
#include "shell/gtk/open_activation.hpp"
#include "shell/gtk/transport.hpp"
#include "shell/gtk/view_uri.hpp"
#include "shell/page_scripts.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <future>
#include <utility>

namespace quor::shell::gtk {

using platform::gtk::GObjectPtr;

namespace {

// The cookies WebKit hands over, each owned with the list.
using CookieList = platform::gtk::GListOf<SoupCookie, soup_cookie_free>;

std::string random_token() {
    const platform::gtk::GCharPtr text(g_uuid_string_random());
    return text.get();
}

}  // namespace

void add_page_script(WebKitUserContentManager* scripts, const PageScript& page_script) {
    const platform::gtk::UserScriptPtr script(webkit_user_script_new(
        page_script.source.c_str(),
        page_script.frames == ScriptFrames::all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                       : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(scripts, script.get());
}

Window::Window(App& app, WindowOptions options)
    : m_app(app),
      m_label(options.label),
      m_bridge_token(random_token()),
      m_options(std::move(options)) {}

Window::~Window() = default;

shell::App& Window::app() {
    return m_app;
}

Result<void> Window::build(WebKitWebContext* context) {
    QUOR_MAIN_THREAD_ONLY();
    auto scripts = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    install_scripts(scripts.get());

    const auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    if (m_options.user_agent) {
        webkit_settings_set_user_agent(settings.get(), m_options.user_agent->c_str());
    }
    // Sign-in pop-ups and the like are opened from script; the program's handler decides on them.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
    platform::gtk::enable_engine_features(
        settings.get(), platform::parse_browser_arguments(m_options.additional_browser_args));

    auto* opener = dynamic_cast<NewWindowOpener*>(m_options.opener.get());
    if (opener) {
        // A page's new window must share its opener's process and context.
        m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view(),
                                              "user-content-manager", scripts.get(), "settings",
                                              settings.get(), nullptr));
    } else {
        m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", scripts.get(), "settings",
                                              settings.get(), nullptr));
    }

    m_transport = std::make_shared<Transport>(m_app, scripts.get());
    // A page's pop-up runs on its opener's scripts, so its calls reach the opener's transport; it
    // keeps that transport alive for as long as it is open, also once the opener has closed.
    if (opener) m_opener_transport = opener->transport();
    m_open_activation =
        opener ? opener->open_activation() : std::make_shared<OpenActivation>(scripts.get());
    m_gestures = m_open_activation->gestures();
    m_platform_view = std::make_unique<platform::gtk::WebView>(m_view);
    // The view belongs to this window: while it asks, the window is there.
    m_platform_view->gate_downloads(
        [this](WebKitDownload* download) { return admit_download(download); });
    // A pop-up whose only load became a download would stay a blank window with nothing to close
    // it by (an undecorated one has no close button): browsers close such a window, and so does
    // this one, once the download has its destination.
    if (opener) {
        // The view belongs to this window: while it calls, the window is there.
        m_platform_view->on_download_decided([this] {
            if (m_shown_document) return;
            g_idle_add(
                +[](gpointer data) -> gboolean {
                    std::unique_ptr<std::weak_ptr<Window>> held(
                        static_cast<std::weak_ptr<Window>*>(data));
                    if (auto self = held->lock(); self && self->m_view && !self->m_shown_document) {
                        self->close_now();
                    }
                    return G_SOURCE_REMOVE;
                },
                new std::weak_ptr<Window>(weak_from_this()));
        });
    }

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    m_asked_state = std::make_unique<AskedWindowState>(GTK_WINDOW(m_window));
    // The download display lies over the page, in a corner, rather than taking room from it.
    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(layers), GTK_WIDGET(m_view));
    gtk_overlay_add_overlay(GTK_OVERLAY(layers), m_platform_view->download_display());
    gtk_container_add(GTK_CONTAINER(m_window), layers);
    gtk_widget_show(layers);
    gtk_window_set_title(GTK_WINDOW(m_window), m_options.title.c_str());
    apply_geometry();
    // The saved state applies before the window is first shown, so it opens where it was.
    m_app.window_built(m_label, GTK_WINDOW(m_window), m_options.min_inner_size);
    // WebKit hands file drops to the page by itself; a shell that takes drops keeps them from it.
    if (m_options.file_drop_handler_enabled) gtk_drag_dest_unset(GTK_WIDGET(m_view));

    g_signal_connect(m_window, "delete-event", G_CALLBACK(&Window::on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(&Window::on_destroy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&Window::on_load_changed), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&Window::on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(&Window::on_create), this);
    g_signal_connect(m_view, "ready-to-show", G_CALLBACK(&Window::on_ready_to_show), this);
    g_signal_connect(m_view, "close", G_CALLBACK(&Window::on_view_close), this);
    g_signal_connect(m_view, "script-dialog", G_CALLBACK(&Window::on_script_dialog), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(&Window::on_button_press), this);
    g_signal_connect(m_view, "key-press-event", G_CALLBACK(&Window::on_key_press), this);
    g_signal_connect(m_view, "key-release-event", G_CALLBACK(&Window::on_key_release), this);
    g_signal_connect(m_view, "touch-event", G_CALLBACK(&Window::on_touch), this);
    g_signal_connect(m_view, "focus-out-event", G_CALLBACK(&Window::on_focus_out), this);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(&Window::on_context_menu), this);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(&Window::on_permission_request),
                     this);
    g_signal_connect(m_view, "show-notification", G_CALLBACK(&Window::on_show_notification), this);
    // A page's pop-up is named by its page, as a browser's pop-up is: the title the program gave
    // it (its address's host) stands only until the page has one.
    if (opener) {
        g_signal_connect_object(m_view, "notify::title",
                                G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer window) {
                                    const char* title = webkit_web_view_get_title(view);
                                    if (title && *title)
                                        gtk_window_set_title(GTK_WINDOW(window), title);
                                }),
                                m_window, G_CONNECT_DEFAULT);
    }

    m_self = shared_from_this();
    gtk_widget_show(GTK_WIDGET(m_view));
    if (m_options.visible) {
        gtk_widget_show(m_window);
        if (m_options.focused) {
            gtk_window_present(GTK_WINDOW(m_window));
            gtk_widget_grab_focus(GTK_WIDGET(m_view));
        }
    }
    // A page's new window gets its page from the opener, and learns its window once ready to
    // show: asking its view for anything earlier would start a page unrelated to the opener. The
    // others load their start URL, or stay on their first document (a blank window).
    if (!opener) {
        identify_to_bridge();
        load_start_url();
    }
    return {};
}

void Window::install_scripts(WebKitUserContentManager* scripts) {
    QUOR_MAIN_THREAD_ONLY();
    Transport::install_bridge(scripts);
    OpenActivation::install(scripts);
    // The shell's page API (top document only: frames have no bridge) comes first, so the
    // program's scripts can use it at once.
    for (const auto& page_script : shell_page_scripts(m_app.context(), m_app.plugin_specs())) {
        add_page_script(scripts, page_script);
    }
    for (const auto& page_script : m_options.page_scripts) {
        add_page_script(scripts, page_script);
    }
}

void Window::identify_to_bridge() {
    QUOR_MAIN_THREAD_ONLY();
    if (m_view) {
        Transport::identify_window(m_view, m_bridge_token, m_app.call_budget().max_bytes());
    }
}

namespace {

// Once per run: a Wayland compositor alone decides where windows go and what stays above, and
// ignores what a window asks. Said once, so a user who configured it knows why it has no effect.
void say_unavailable_on_wayland(GtkWidget* window, const WindowOptions& options) {
    GdkDisplay* display = gtk_widget_get_display(window);
    if (!display || GDK_IS_X11_DISPLAY(display)) return;
    static bool position_said = false;
    static bool above_said = false;
    if (options.position && !std::exchange(position_said, true)) {
        log_line("Window positions are not available on Wayland; the compositor places windows");
    }
    if (options.always_on_top && !std::exchange(above_said, true)) {
        log_line("always_on_top is not available on Wayland; the window stays in the usual order");
    }
}

}  // namespace

void Window::apply_geometry() {
    QUOR_MAIN_THREAD_ONLY();
    GtkWindow* window = GTK_WINDOW(m_window);
    say_unavailable_on_wayland(m_window, m_options);
    if (m_options.inner_size) {
        gtk_window_set_default_size(window, static_cast<int>(m_options.inner_size->width),
                                    static_cast<int>(m_options.inner_size->height));
    }
    if (m_options.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(m_options.min_inner_size->width);
        hints.min_height = static_cast<int>(m_options.min_inner_size->height);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (m_options.position) {
        gtk_window_move(window, static_cast<int>(m_options.position->x),
                        static_cast<int>(m_options.position->y));
    }
    gtk_window_set_resizable(window, m_options.resizable);
    if (m_options.maximized) {
        m_asked_state->ask(GDK_WINDOW_STATE_MAXIMIZED, true);
        gtk_window_maximize(window);
    }
    gtk_window_set_keep_above(window, m_options.always_on_top);
    gtk_window_set_keep_below(window, m_options.always_on_bottom && !m_options.always_on_top);
    gtk_window_set_decorated(window, m_options.decorations);
    if (m_options.fullscreen) {
        m_asked_state->ask(GDK_WINDOW_STATE_FULLSCREEN, true);
        gtk_window_fullscreen(window);
    }
    if (m_options.theme) m_app.apply_theme(m_options.theme);
}

void Window::load_start_url() {
    QUOR_MAIN_THREAD_ONLY();
    if (const auto* external = std::get_if<ExternalUrl>(&m_options.url)) {
        // A new view is blank already; loading "about:blank" would only leave a history entry
        // that "back" on the first real page returns to, blanking the window.
        if (external->url == k_blank_page) return;
        webkit_web_view_load_uri(m_view, external->url.c_str());
    } else {
        const auto& path = std::get<AppPath>(m_options.url).path;
        webkit_web_view_load_uri(m_view, local_url(path).c_str());
    }
}

Result<void> Window::request(std::function<void(Window&)> work) {
    auto self = shared_from_this();
    if (m_gone) return unexpected(k_window_closed);
    if (m_app.main_thread().is_current()) {
        if (!m_view) return unexpected(k_window_closed);
        work(*this);
        return {};
    }
    return m_app.main_thread().post([self, work = std::move(work)] {
        if (self->m_view) work(*self);
    });
}

template <class T>
Result<T> Window::query(std::function<Result<T>(Window&)> work) {
    auto self = shared_from_this();
    if (m_gone) return unexpected(k_window_closed);
    return m_app.main_thread().query<T>([self, work = std::move(work)]() -> Result<T> {
        if (!self->m_view) return unexpected(k_window_closed);
        return work(*self);
    });
}

void Window::hide_in_place() {
    QUOR_MAIN_THREAD_ONLY();
    GtkWindow* window = GTK_WINDOW(m_window);
    GdkWindow* native = gtk_widget_get_window(m_window);
    const GdkWindowState state = native ? gdk_window_get_state(native) : GdkWindowState{};
    const bool placed = gtk_widget_get_visible(m_window) &&
                        !(state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
    // Only X11 windows know where they are: elsewhere the compositor keeps the place itself.
    GdkDisplay* display = gtk_widget_get_display(m_window);
    if (placed && display && GDK_IS_X11_DISPLAY(display)) {
        int x = 0, y = 0;
        gtk_window_get_position(window, &x, &y);
        m_hidden_at.emplace(x, y);
    }
    gtk_widget_hide(m_window);
}

void Window::show_in_place() {
    QUOR_MAIN_THREAD_ONLY();
    if (!gtk_widget_get_visible(m_window) && m_hidden_at) {
        gtk_window_move(GTK_WINDOW(m_window), m_hidden_at->first, m_hidden_at->second);
    }
    m_hidden_at.reset();
    gtk_widget_show(m_window);
}

Result<void> Window::show() {
    return request([](Window& w) {
        w.show_in_place();
        gtk_window_present(GTK_WINDOW(w.m_window));
    });
}

Result<void> Window::hide() {
    return request([](Window& w) { w.hide_in_place(); });
}

Result<void> Window::minimize() {
    return request([](Window& w) { gtk_window_iconify(GTK_WINDOW(w.m_window)); });
}

Result<void> Window::unminimize() {
    return request([](Window& w) { gtk_window_deiconify(GTK_WINDOW(w.m_window)); });
}

Result<void> Window::set_focus() {
    return request([](Window& w) {
        w.show_in_place();
        present_to_user(GTK_WINDOW(w.m_window));
        gtk_widget_grab_focus(GTK_WIDGET(w.m_view));
    });
}

Result<bool> Window::is_visible() {
    return query<bool>(
        [](Window& w) -> Result<bool> { return gtk_widget_get_visible(w.m_window) != 0; });
}

Result<bool> Window::is_minimized() {
    return query<bool>([](Window& w) -> Result<bool> {
        GdkWindow* native = gtk_widget_get_window(w.m_window);
        if (!native) return false;
        return (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
}

Result<void> Window::maximize() {
    return request([](Window& w) {
        w.m_asked_state->ask(GDK_WINDOW_STATE_MAXIMIZED, true);
        gtk_window_maximize(GTK_WINDOW(w.m_window));
    });
}

Result<void> Window::unmaximize() {
    return request([](Window& w) {
        w.m_asked_state->ask(GDK_WINDOW_STATE_MAXIMIZED, false);
        gtk_window_unmaximize(GTK_WINDOW(w.m_window));
    });
}

Result<bool> Window::is_maximized() {
    return query<bool>([](Window& w) -> Result<bool> {
        if (auto asked = w.m_asked_state->asked(GDK_WINDOW_STATE_MAXIMIZED)) return *asked;
        return gtk_window_is_maximized(GTK_WINDOW(w.m_window)) != 0;
    });
}

Result<void> Window::set_fullscreen(bool fullscreen) {
    return request([fullscreen](Window& w) {
        w.m_asked_state->ask(GDK_WINDOW_STATE_FULLSCREEN, fullscreen);
        if (fullscreen) {
            gtk_window_fullscreen(GTK_WINDOW(w.m_window));
        } else {
            gtk_window_unfullscreen(GTK_WINDOW(w.m_window));
        }
    });
}

Result<bool> Window::is_fullscreen() {
    return query<bool>([](Window& w) -> Result<bool> {
        if (auto asked = w.m_asked_state->asked(GDK_WINDOW_STATE_FULLSCREEN)) return *asked;
        GdkWindow* native = gtk_widget_get_window(w.m_window);
        if (!native) return w.m_options.fullscreen;
        return (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    });
}

Result<void> Window::set_resizable(bool resizable) {
    return request(
        [resizable](Window& w) { gtk_window_set_resizable(GTK_WINDOW(w.m_window), resizable); });
}

Result<void> Window::start_dragging() {
    return request([](Window& w) {
        // The page asks on a press, but the request arrives here later: after a quick click the
        // button is already up, and a move begun now would carry the window along with a pointer
        // that holds no button. Only a press still held starts the move.
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w.m_window));
        GdkDevice* pointer = gdk_seat_get_pointer(seat);
        GdkWindow* native = gtk_widget_get_window(w.m_window);
        GdkModifierType held{};
        if (!native || !pointer) return;
        gdk_device_get_state(pointer, native, nullptr, &held);
        if ((held & GDK_BUTTON1_MASK) == 0) return;
        // The press that asked for the move is the current event when a page's handler calls;
        // otherwise the pointer's position stands in for it.
        const platform::gtk::GdkEventPtr event(gtk_get_current_event());
        gint button = 1;
        gdouble x = 0;
        gdouble y = 0;
        guint32 time = gtk_get_current_event_time();
        if (event && gdk_event_get_button(event.get(), reinterpret_cast<guint*>(&button)) &&
            gdk_event_get_root_coords(event.get(), &x, &y)) {
        } else {
            gint px = 0;
            gint py = 0;
            gdk_device_get_position(pointer, nullptr, &px, &py);
            x = px;
            y = py;
        }
        gtk_window_begin_move_drag(GTK_WINDOW(w.m_window), button, static_cast<gint>(x),
                                   static_cast<gint>(y), time);
    });
}

Result<Theme> Window::theme() {
    return query<Theme>([](Window&) -> Result<Theme> {
        GtkSettings* settings = gtk_settings_get_default();
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                     &name, nullptr);
        platform::gtk::GCharPtr theme_name(name);
        const std::string text = theme_name.str();
        const bool dark_theme = text.size() >= 5 && text.compare(text.size() - 5, 5, "-dark") == 0;
        return prefer_dark || dark_theme ? Theme::dark : Theme::light;
    });
}

Result<void> Window::set_title(const std::string& title) {
    return request(
        [title](Window& w) { gtk_window_set_title(GTK_WINDOW(w.m_window), title.c_str()); });
}

Result<void> Window::set_icon(const Image& icon) {
    QUOR_TRY(pixbuf, pixbuf_from_image(icon));
    return request([pixbuf = std::move(*pixbuf)](Window& w) {
        gtk_window_set_icon(GTK_WINDOW(w.m_window), pixbuf.get());
    });
}

Result<void> Window::set_zoom(double factor) {
    if (!(factor > 0)) return unexpected("A zoom factor must be greater than 0");
    return request([factor](Window& w) { webkit_web_view_set_zoom_level(w.m_view, factor); });
}

Result<void> Window::set_theme(std::optional<Theme> theme) {
    return request([theme](Window& w) { w.m_app.apply_theme(theme); });
}

Result<void> Window::set_badge_count(std::optional<std::int64_t> count) {
    // The count is the application's, but it is set through a window: a gone one sets nothing.
    if (m_gone) return unexpected(k_window_closed);
    return publish_launcher_count(m_app.identifier(), count);
}

Result<NativeWindowHandle> Window::native_handle() {
    return query<NativeWindowHandle>([](Window& w) -> Result<NativeWindowHandle> {
        GdkWindow* native = gtk_widget_get_window(w.m_window);
        if (!native) return NativeWindowHandle{0};
        // A Wayland compositor names a window by the application id (the desktop entry's name,
        // which gives its icon); a client has no handle of its own to hand out.
        if (GDK_IS_WAYLAND_WINDOW(native)) return NativeWindowHandle{0};
        if (!GDK_IS_X11_WINDOW(native)) return unexpected("The window is not an X11 window");
        return NativeWindowHandle{static_cast<std::uint64_t>(gdk_x11_window_get_xid(native))};
    });
}

Result<void> Window::reload() {
    return request([](Window& w) { webkit_web_view_reload(w.m_view); });
}

Result<void> Window::eval(const std::string& script) {
    return request([script](Window& w) {
        webkit_web_view_evaluate_javascript(w.m_view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
}

Result<std::string> Window::url() {
    return query<std::string>(
        [](Window& w) -> Result<std::string> { return current_uri(w.m_view); });
}

Result<std::vector<Cookie>> Window::cookies_for_url(const std::string& url) {
    using Answer = Result<std::vector<Cookie>>;
    struct Pending {
        std::promise<Answer> promise;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    auto future = pending->promise.get_future();
    auto started = request([url, pending](Window& w) {
        WebKitWebsiteDataManager* data_manager =
            webkit_web_context_get_website_data_manager(webkit_web_view_get_context(w.m_view));
        WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data_manager);
        auto* box = new std::shared_ptr<Pending>(pending);
        webkit_cookie_manager_get_cookies(
            cookies, url.c_str(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user_data) {
                std::unique_ptr<std::shared_ptr<Pending>> held(
                    static_cast<std::shared_ptr<Pending>*>(user_data));
                platform::gtk::GErrorHolder error;
                const CookieList list(webkit_cookie_manager_get_cookies_finish(
                    WEBKIT_COOKIE_MANAGER(source), result, error.out()));
                std::vector<Cookie> found;
                for (GList* item = list.get(); item; item = item->next) {
                    auto* cookie = static_cast<SoupCookie*>(item->data);
                    found.push_back(
                        Cookie{soup_cookie_get_name(cookie), soup_cookie_get_value(cookie),
                               soup_cookie_get_domain(cookie), soup_cookie_get_path(cookie),
                               soup_cookie_get_secure(cookie) != 0,
                               soup_cookie_get_http_only(cookie) != 0});
                }
                (*held)->done = true;
                if (error) {
                    (*held)->promise.set_value(unexpected(error.error_text()));
                } else {
                    (*held)->promise.set_value(std::move(found));
                }
            },
            box);
    });
    if (!started) return unexpected(started.error());
    if (m_app.main_thread().is_current()) {
        // The answer comes from the main loop itself: let it turn until then.
        while (!pending->done) g_main_context_iteration(nullptr, TRUE);
    }
    return future.get();
}

Result<void> Window::with_webview(std::function<void(platform::WebView&)> callback) {
    auto self = shared_from_this();
    if (m_gone) return unexpected(k_window_closed);
    if (!m_app.main_thread().is_current()) {
        return m_app.main_thread().post([self, callback = std::move(callback)] {
            if (self->m_platform_view && self->m_view) callback(*self->m_platform_view);
        });
    }
    if (!m_view || !m_platform_view) return unexpected(k_window_closed);
    // At once: a window's first navigation is handed over this way as it is built, and the web
    // process it starts should not wait for the rest of the start-up.
    callback(*m_platform_view);
    return {};
}

void Window::on_destroy(GtkWidget*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    static_cast<Window*>(data)->on_destroyed();
}

void Window::on_destroyed() {
    QUOR_MAIN_THREAD_ONLY();
    auto keep = std::move(m_self);  // this object outlives the clean-up below
    // A page gone while it was being asked keeps nothing open.
    settle_close_ask(true);
    // Gone before anyone hears of it: the event's handlers meet a closed window, as on every
    // backend.
    m_gone = true;
    WindowEvent event(WindowEventKind::destroyed);
    m_app.deliver_window_event(*this, event);
    m_transport.reset();
    m_opener_transport.reset();
    m_platform_view.reset();
    m_asked_state.reset();
    m_view = nullptr;
    m_window = nullptr;
    m_app.window_destroyed(m_label);
}

gboolean Window::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                       gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    const bool allowed = self->m_app.may_notify(self->m_label, current_uri(view));
    return answer_notification_permission(request, allowed) ? TRUE : FALSE;
}

gboolean Window::on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                      gpointer data) {
    auto* self = static_cast<Window*>(data);
    NotificationPlugin* plugin = self->m_app.notification_plugin();
    // Without the plugin the engine shows it its own way.
    if (!plugin) return FALSE;
    show_engine_notification(*plugin, notification, [weak = self->weak_from_this()] {
        if (auto window = weak.lock()) window->bring_forward();
    });
    return TRUE;
}

bool Window::take_user_gesture(GestureUse use) {
    return m_gestures && m_gestures->take(use, m_app.runtime().now());
}

bool Window::bring_forward_if_notifying() {
    if (!m_window || !m_view || !m_app.may_notify(m_label, current_uri(m_view))) return false;
    bring_forward();
    return true;
}

void Window::bring_forward() {
    QUOR_MAIN_THREAD_ONLY();
    if (!m_window) return;
    show_in_place();
    gtk_window_deiconify(GTK_WINDOW(m_window));
    gtk_window_present(GTK_WINDOW(m_window));
    if (m_view) gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

}  // namespace quor::shell::gtk
