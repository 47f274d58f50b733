#include "shell/gtk/window.hpp"
#include "shell/gtk/services/badge.hpp"

#include "platform/browser_arguments.hpp"
#include "platform/gtk/engine_features.hpp"
#include "platform/gtk/gtk_handles.hpp"
#include "platform/gtk/response_policy.hpp"
#include "shell/gtk/app.hpp"
#include "shell/gtk/engine_notifications.hpp"
#include "shell/gtk/image_pixbuf.hpp"
#include "shell/gtk/leave_page_dialog.hpp"
#include "shell/gtk/open_activation.hpp"
#include "shell/gtk/scheme_policy.hpp"
#include "shell/gtk/services/opener.hpp"
#include "shell/gtk/transport.hpp"
#include "shell/page_scripts.hpp"
#include "util/embedded_resources.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <future>

namespace quor::shell::gtk {

using platform::gtk::GObjectPtr;

namespace {

// The cookies WebKit hands over, each owned with the list.
using CookieList = platform::gtk::GListOf<SoupCookie, soup_cookie_free>;

constexpr const char* k_blank_page = "about:blank";
constexpr guint k_middle_button = 2;

// Gives a page's new window the size and position the page asked for (window.open features),
// which WebKit knows once the new view is ready to show.
void apply_requested_geometry(WebKitWebView* view, GtkWindow* window) {
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    if (geometry.width > 0 && geometry.height > 0) {
        // A window that is not resizable is held at its default size (the configured one): the
        // page's size becomes the default, or the request would be held back by it.
        gtk_window_set_default_size(window, geometry.width, geometry.height);
        gtk_window_resize(window, geometry.width, geometry.height);
    }
    if (geometry.x != 0 || geometry.y != 0) gtk_window_move(window, geometry.x, geometry.y);
}

// The scheme part of a URL: the rest may hold an address the log has no business keeping.
std::string scheme_for_log(const std::string& url) {
    return url.substr(0, std::min(url.find(':'), std::size_t{32})) + ":";
}

std::string random_token() {
    const platform::gtk::GCharPtr text(g_uuid_string_random());
    return text.get();
}

std::string current_uri(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && *uri ? uri : k_blank_page;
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
    m_platform_view = std::make_unique<platform::gtk::WebView>(m_view);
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
    if (m_view) Transport::identify_window(m_view, m_bridge_token);
}

void Window::apply_geometry() {
    QUOR_MAIN_THREAD_ONLY();
    GtkWindow* window = GTK_WINDOW(m_window);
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
    if (m_options.maximized) gtk_window_maximize(window);
    gtk_window_set_keep_above(window, m_options.always_on_top);
    gtk_window_set_keep_below(window, m_options.always_on_bottom && !m_options.always_on_top);
    gtk_window_set_decorated(window, m_options.decorations);
    if (m_options.fullscreen) gtk_window_fullscreen(window);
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

Result<void> Window::show() {
    return request([](Window& w) {
        gtk_widget_show(w.m_window);
        gtk_window_present(GTK_WINDOW(w.m_window));
    });
}

Result<void> Window::hide() {
    return request([](Window& w) { gtk_widget_hide(w.m_window); });
}

Result<void> Window::minimize() {
    return request([](Window& w) { gtk_window_iconify(GTK_WINDOW(w.m_window)); });
}

Result<void> Window::unminimize() {
    return request([](Window& w) { gtk_window_deiconify(GTK_WINDOW(w.m_window)); });
}

Result<void> Window::set_focus() {
    return request([](Window& w) {
        gtk_window_present(GTK_WINDOW(w.m_window));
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
    return request([](Window& w) { gtk_window_maximize(GTK_WINDOW(w.m_window)); });
}

Result<void> Window::unmaximize() {
    return request([](Window& w) { gtk_window_unmaximize(GTK_WINDOW(w.m_window)); });
}

Result<bool> Window::is_maximized() {
    return query<bool>([](Window& w) -> Result<bool> {
        return gtk_window_is_maximized(GTK_WINDOW(w.m_window)) != 0;
    });
}

Result<void> Window::set_fullscreen(bool fullscreen) {
    return request([fullscreen](Window& w) {
        if (fullscreen) {
            gtk_window_fullscreen(GTK_WINDOW(w.m_window));
        } else {
            gtk_window_unfullscreen(GTK_WINDOW(w.m_window));
        }
    });
}

Result<bool> Window::is_fullscreen() {
    return query<bool>([](Window& w) -> Result<bool> {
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
    return publish_launcher_count(m_app.identifier(), count);
}

Result<NativeWindowHandle> Window::native_handle() {
    return query<NativeWindowHandle>([](Window& w) -> Result<NativeWindowHandle> {
        GdkWindow* native = gtk_widget_get_window(w.m_window);
        if (!native) return NativeWindowHandle{0};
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
    if (!m_view) return unexpected(k_window_closed);
    // Like every web-view callback, it runs from the main loop, after the caller has returned.
    return m_app.main_thread().post([self, callback = std::move(callback)] {
        if (self->m_platform_view && self->m_view) callback(*self->m_platform_view);
    });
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
    m_view = nullptr;
    m_window = nullptr;
    m_app.window_destroyed(m_label);
}

void Window::on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    if (load_event == WEBKIT_LOAD_STARTED) {
        // While a load starts the view still reports the previous document's URI; the URL being
        // loaded is the one of the navigation that was just allowed.
        std::string url = self->m_starting_uri.empty() ? current_uri(view) : self->m_starting_uri;
        self->m_starting_uri.clear();
        if (self->m_app.hooks().page_load) {
            self->m_app.hooks().page_load(*self,
                                          PageLoadPayload{PageLoadEvent::started, std::move(url)});
        }
    } else if (load_event == WEBKIT_LOAD_COMMITTED) {
        // A new document has a bridge of its own, which learns its window from us.
        self->identify_to_bridge();
        if (current_uri(view) != k_blank_page) self->m_shown_document = true;
    } else if (load_event == WEBKIT_LOAD_FINISHED && self->m_app.hooks().page_load) {
        self->m_app.hooks().page_load(*self,
                                      PageLoadPayload{PageLoadEvent::finished, current_uri(view)});
    }
}

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return platform::gtk::download_unshowable_response(
                   WEBKIT_RESPONSE_POLICY_DECISION(decision))
                   ? TRUE
                   : FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    // A middle click asks for a new window, but WebKitGTK hands it over as a plain navigation of
    // this view: it would load the link, of any site, right here.
    if (webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_get_mouse_button(action) == k_middle_button &&
        route_of_url(url) == SchemeRoute::load) {
        webkit_policy_decision_ignore(decision);
        self->open_in_new_window(url);
        return TRUE;
    }
    // WebKitGTK asks here for frames too and does not say which frame navigates; the handler is
    // the program's, which allows every navigation of a frame as well.
    if (self->m_options.navigation_handler && !self->m_options.navigation_handler(url)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    switch (route_of_url(url)) {
        case SchemeRoute::load:
            self->m_starting_uri = url;
            return FALSE;
        case SchemeRoute::system_handler:
            webkit_policy_decision_ignore(decision);
            // Only a person's click launches another program; a page or an embedded frame
            // cannot do it by itself.
            if (!webkit_navigation_action_is_user_gesture(action)) {
                log_line("Refused to open {} without a click", scheme_for_log(url));
            } else if (auto opened = open_with_default_handler(url); !opened) {
                log_line("{}", opened.error());
            }
            return TRUE;
        case SchemeRoute::refuse:
            webkit_policy_decision_ignore(decision);
            log_line("Refused to open a {} link: the web view cannot show it", scheme_for_log(url));
            return TRUE;
    }
    return FALSE;
}

GtkWidget* Window::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri && *uri ? uri : k_blank_page;
    // A window needs a recent press of the user in the document that asks for it, and one press
    // gives one window: otherwise any frame opens as many windows as it likes, over the
    // application, at any time. The document's own activation says the press went to it (a frame
    // of another origin has none from a click in the page around it); the engine says so itself
    // while the click is being handled, and the document's report covers the seconds after (a
    // sign-in pop-up opened once a fetch is back). The engine's context menu asks without
    // either, for the address the user opened it on. Only a window that opens spends the press.
    const bool from_menu = std::erase(self->m_menu_addresses, url) > 0;
    const bool activated = self->m_open_activation->take_activated();
    const auto now = self->m_app.runtime().now();
    if (!(webkit_navigation_action_is_user_gesture(action) || activated || from_menu) ||
        !self->m_gestures.available(GestureUse::pop_up, now)) {
        log_line("Refused a pop-up window that no click of the user asked for");
        return nullptr;
    }
    if (!self->m_options.new_window_handler) {
        self->m_gestures.take(GestureUse::pop_up, now);
        return open_default_popup(view);
    }

    NewWindowFeatures features;
    // The page's requested size and position reach WebKit's window properties only once the new
    // view is ready to show; the new window applies them then.
    features.opener =
        std::make_shared<NewWindowOpener>(view, self->m_transport, self->m_open_activation);
    auto response = self->m_options.new_window_handler(url, features);
    if (std::holds_alternative<NewWindowDeny>(response)) return nullptr;
    self->m_gestures.take(GestureUse::pop_up, now);
    if (std::holds_alternative<NewWindowAllow>(response)) return open_default_popup(view);
    auto window = std::dynamic_pointer_cast<Window>(std::get<NewWindowCreate>(response).window);
    if (!window || !window->m_view) {
        log_line("Failed to open a new window for {}: the window given is not a page's window",
                 url);
        return nullptr;
    }
    return GTK_WIDGET(window->m_view);
}

void Window::open_in_new_window(const std::string& url) {
    QUOR_MAIN_THREAD_ONLY();
    auto open_default = [this, &url] {
        GtkWidget* view = open_default_popup(m_view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
        gtk_widget_show_all(gtk_widget_get_toplevel(view));
    };
    if (!m_options.new_window_handler) {
        open_default();
        return;
    }
    // Like a browser's middle click, the new page gets no opener: the window made for it loads
    // the address itself.
    auto response = m_options.new_window_handler(url, NewWindowFeatures{});
    if (std::holds_alternative<NewWindowAllow>(response)) open_default();
}

void Window::on_ready_to_show(WebKitWebView* view, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    // The page's view now has its document in the engine: a blank pop-up may never load another.
    self->identify_to_bridge();
    apply_requested_geometry(view, GTK_WINDOW(self->m_window));
    if (self->m_options.visible) {
        gtk_widget_show(self->m_window);
        gtk_window_present(GTK_WINDOW(self->m_window));
    }
}

gboolean Window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    // A double click is two presses already; its extra event is no third.
    if (event->type == GDK_BUTTON_PRESS) {
        self->m_gestures.note_press(self->m_app.runtime().now());
        self->m_menu_addresses.clear();
    }
    return FALSE;
}

gboolean Window::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                 WebKitHitTestResult* hit, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    self->m_menu_addresses.clear();
    for (const char* uri :
         {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
          webkit_hit_test_result_get_media_uri(hit)}) {
        if (uri && *uri) self->m_menu_addresses.emplace_back(uri);
    }
    return FALSE;
}

gboolean Window::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    // Shift or Ctrl alone does nothing on a page; a held key repeats without a new press.
    if (!event->is_modifier && self->m_keys_down.insert(event->hardware_keycode).second) {
        self->m_gestures.note_press(self->m_app.runtime().now());
    }
    return FALSE;
}

gboolean Window::on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    static_cast<Window*>(data)->m_keys_down.erase(event->hardware_keycode);
    return FALSE;
}

gboolean Window::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    // Keys let go elsewhere never tell this view.
    static_cast<Window*>(data)->m_keys_down.clear();
    return FALSE;
}

gboolean Window::on_touch(GtkWidget*, GdkEventTouch* event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    if (event->type == GDK_TOUCH_BEGIN) self->m_gestures.note_press(self->m_app.runtime().now());
    return FALSE;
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
    return m_gestures.take(use, m_app.runtime().now());
}

bool Window::bring_forward_if_notifying() {
    if (!m_window || !m_view || !m_app.may_notify(m_label, current_uri(m_view))) return false;
    bring_forward();
    return true;
}

void Window::bring_forward() {
    QUOR_MAIN_THREAD_ONLY();
    if (!m_window) return;
    gtk_widget_show(m_window);
    gtk_window_deiconify(GTK_WINDOW(m_window));
    gtk_window_present(GTK_WINDOW(m_window));
    if (m_view) gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

GtkWidget* open_default_popup(WebKitWebView* opener) {
    GtkWidget* view = webkit_web_view_new_with_related_view(opener);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer w) {
                         apply_requested_geometry(v, GTK_WINDOW(w));
                         gtk_widget_show_all(GTK_WIDGET(w));
                     }),
                     window);
    g_signal_connect(
        view, "close",
        G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
    // Its page too may keep unsaved work: the close button asks it, and "close" follows when it
    // agrees.
    g_signal_connect(view, "script-dialog", G_CALLBACK(&answer_leave_page_dialog), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer v) {
                         webkit_web_view_try_close(WEBKIT_WEB_VIEW(v));
                         return TRUE;
                     }),
                     view);
    return view;
}

}  // namespace quor::shell::gtk
