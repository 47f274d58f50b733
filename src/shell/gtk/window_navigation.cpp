// The window's navigation and pop-ups: loads reported to the program, the navigation policy, the
// new windows a page asks for, and the plain window of a pop-up left to the engine. Kept apart
// from the window itself (window.cpp), whose class it completes.
#include "shell/gtk/window.hpp"

#include "platform/gtk/response_policy.hpp"
#include "shell/gtk/app.hpp"
#include "shell/gtk/leave_page_dialog.hpp"
#include "shell/gtk/open_activation.hpp"
#include "shell/gtk/scheme_policy.hpp"
#include "shell/gtk/services/opener.hpp"
#include "shell/gtk/view_uri.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

namespace quor::shell::gtk {

namespace {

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

}  // namespace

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
        if (current_uri(view) != k_blank_page) {
            self->m_shown_document = true;
            self->m_opened_on_press = false;
        }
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
    self->note_navigation(action);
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
        !self->m_gestures->available(GestureUse::pop_up, now)) {
        log_line("Refused a pop-up window that no click of the user asked for");
        return nullptr;
    }
    if (!self->m_options.new_window_handler) {
        self->m_gestures->take(GestureUse::pop_up, now);
        return open_default_popup(view);
    }

    NewWindowFeatures features;
    // The page's requested size and position reach WebKit's window properties only once the new
    // view is ready to show; the new window applies them then.
    features.opener =
        std::make_shared<NewWindowOpener>(view, self->m_transport, self->m_open_activation);
    auto response = self->m_options.new_window_handler(url, features);
    if (std::holds_alternative<NewWindowDeny>(response)) return nullptr;
    self->m_gestures->take(GestureUse::pop_up, now);
    if (std::holds_alternative<NewWindowAllow>(response)) return open_default_popup(view);
    auto window = std::dynamic_pointer_cast<Window>(std::get<NewWindowCreate>(response).window);
    if (!window || !window->m_view) {
        log_line("Failed to open a new window for {}: the window given is not a page's window",
                 url);
        return nullptr;
    }
    window->m_opened_on_press = true;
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
