// The user's presses on a window's page, counted before the engine hands them to it: the gestures
// that let a page open a window, and the addresses of the engine's context menu. Kept apart from
// the window itself (window.cpp), whose class it completes.
#include "shell/gtk/window.hpp"

#include "shell/gtk/app.hpp"
#include "util/main_thread_check.hpp"

#include <libsoup/soup.h>

namespace quor::shell::gtk {

namespace {

// The band at the top of an undecorated window by which its user drags it, as high as the page
// scripts' strip.
constexpr double k_strip_height = 20;

// The DOM name of a key, as the page scripts would read it from the event.
std::string dom_key_name(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return "ArrowLeft";
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return "ArrowRight";
        case GDK_KEY_F11:
            return "F11";
        default:
            break;
    }
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character == 0) return {};
    char text[8];
    const int length = g_unichar_to_utf8(character, text);
    return std::string(text, static_cast<std::size_t>(length));
}

KeyPress key_press_of(const GdkEventKey& event) {
    return KeyPress{
        .key = dom_key_name(event.keyval),
        .ctrl = (event.state & GDK_CONTROL_MASK) != 0,
        .shift = (event.state & GDK_SHIFT_MASK) != 0,
        .alt = (event.state & GDK_MOD1_MASK) != 0,
        .meta = (event.state & (GDK_META_MASK | GDK_SUPER_MASK)) != 0,
    };
}

}  // namespace

bool Window::page_scripts_run_here() const {
    WebKitWebResource* resource = m_view ? webkit_web_view_get_main_resource(m_view) : nullptr;
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    // No document of its own yet: the blank one, where the scripts run.
    if (!response) return true;
    const char* type = webkit_uri_response_get_mime_type(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* policy =
        headers ? soup_message_headers_get_list(headers, "Content-Security-Policy") : nullptr;
    return page_scripts_run(type ? type : "", policy ? policy : "");
}

void Window::run_document_key(DocumentKey key) {
    QUOR_MAIN_THREAD_ONLY();
    switch (key) {
        case DocumentKey::back:
        case DocumentKey::forward:
            (void)(key == DocumentKey::back ? m_platform_view->go_back()
                                            : m_platform_view->go_forward());
            break;
        case DocumentKey::reload:
            webkit_web_view_reload(m_view);
            break;
        case DocumentKey::zoom_in:
        case DocumentKey::zoom_out:
        case DocumentKey::zoom_reset:
            webkit_web_view_set_zoom_level(
                m_view, stepped_zoom(webkit_web_view_get_zoom_level(m_view), key));
            break;
        case DocumentKey::close_window:
            close_on_request();
            break;
        case DocumentKey::quit:
            if (m_options.document_keys->quit) m_options.document_keys->quit();
            break;
        case DocumentKey::copy_address:
            if (const char* uri = webkit_web_view_get_uri(m_view)) {
                gtk_clipboard_set_text(gtk_widget_get_clipboard(m_window, GDK_SELECTION_CLIPBOARD),
                                       uri, -1);
            }
            break;
        case DocumentKey::fullscreen:
            toggle_fullscreen();
            break;
    }
}

void Window::toggle_fullscreen() {
    QUOR_MAIN_THREAD_ONLY();
    GdkWindow* native = gtk_widget_get_window(m_window);
    if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        gtk_window_unfullscreen(GTK_WINDOW(m_window));
    } else {
        gtk_window_fullscreen(GTK_WINDOW(m_window));
    }
}

bool Window::press_on_native_strip(const GdkEventButton& event) {
    if (m_options.decorations || event.y >= k_strip_height || page_scripts_run_here()) {
        return false;
    }
    // Every press in the band is the band's, as on the page's strip; the primary button's starts
    // the move, unless it is the second of a double click, which toggles full screen instead.
    if (event.type != GDK_BUTTON_PRESS || event.button != GDK_BUTTON_PRIMARY) return true;
    gint double_click_ms = 0;
    g_object_get(gtk_widget_get_settings(m_window), "gtk-double-click-time", &double_click_ms,
                 nullptr);
    if (m_band_press_time && event.time - *m_band_press_time <= guint32(double_click_ms)) {
        m_band_press_time.reset();
        toggle_fullscreen();
        return true;
    }
    m_band_press_time = event.time;
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(event.button),
                               static_cast<gint>(event.x_root), static_cast<gint>(event.y_root),
                               event.time);
    return true;
}

gboolean Window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    if (self->press_on_native_strip(*event)) return TRUE;
    // A double click is two presses already; its extra event is no third.
    if (event->type == GDK_BUTTON_PRESS) {
        self->m_gestures->note_press(self->m_app.runtime().now());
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
    // Shift or Ctrl alone does nothing on a page; a held key repeats without a new press. A key
    // the page did not handle comes here a second time, sent by WebKit, and is no new press either.
    const bool new_press =
        !event->is_modifier && self->m_keys_down.insert(event->hardware_keycode).second;
    if (new_press) self->m_gestures->note_press(self->m_app.runtime().now());
    // Taken before the engine sees it: no script of the document could handle it, and the engine
    // itself would take Alt+Left for a scroll. Held down, it acts once.
    if (self->m_options.document_keys && !event->is_modifier) {
        const auto key = document_key(key_press_of(*event));
        if (key && !self->page_scripts_run_here()) {
            if (new_press) self->run_document_key(*key);
            return TRUE;
        }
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
    if (event->type == GDK_TOUCH_BEGIN) self->m_gestures->note_press(self->m_app.runtime().now());
    return FALSE;
}

}  // namespace quor::shell::gtk
