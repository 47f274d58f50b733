// The user's presses on a window's page, counted before the engine hands them to it: the gestures
// that let a page open a window, and the addresses of the engine's context menu. Kept apart from
// the window itself (window.cpp), whose class it completes.
#include "shell/gtk/window.hpp"

#include "shell/gtk/app.hpp"
#include "util/main_thread_check.hpp"

namespace quor::shell::gtk {

gboolean Window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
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
    // Shift or Ctrl alone does nothing on a page; a held key repeats without a new press.
    if (!event->is_modifier && self->m_keys_down.insert(event->hardware_keycode).second) {
        self->m_gestures->note_press(self->m_app.runtime().now());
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
