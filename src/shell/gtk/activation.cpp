#include "shell/gtk/activation.hpp"

#include "util/main_thread_check.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <utility>

namespace quor::shell::gtk {

namespace {

std::optional<std::string>& handed_token() {
    static std::optional<std::string> token;
    return token;
}

}  // namespace

void hand_activation_token(std::string token) {
    QUOR_MAIN_THREAD_ONLY();
    if (token.empty()) return;
    handed_token() = std::move(token);
}

void present_to_user(GtkWindow* window) {
    QUOR_MAIN_THREAD_ONLY();
    auto token = std::exchange(handed_token(), std::nullopt);
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native && GDK_IS_X11_WINDOW(native)) {
        // A window left on another workspace would only be marked as wanting attention there.
        gdk_x11_window_move_to_current_desktop(native);
        // The launcher's startup id completes its startup notification, and its time is the
        // user's own.
        if (token) gtk_window_set_startup_id(window, token->c_str());
        gtk_window_present_with_time(window, gdk_x11_get_server_time(native));
        return;
    }
    if (native && GDK_IS_WAYLAND_WINDOW(native) && token) {
        // GTK activates the window with this token through xdg-activation.
        gdk_wayland_display_set_startup_notification_id(gdk_window_get_display(native),
                                                        token->c_str());
    }
    gtk_window_present(window);
}

}  // namespace quor::shell::gtk
