// The window's close: a request from the user, the page or the program; the page's beforeunload
// chance and its leave-page question; the page that hangs in its handler. Kept apart from the
// window itself (window.cpp), whose class it completes.
#include "shell/gtk/window.hpp"

#include "platform/gtk/gtk_handles.hpp"
#include "shell/gtk/app.hpp"
#include "shell/gtk/leave_page_dialog.hpp"
#include "util/main_thread_check.hpp"

namespace quor::shell::gtk {

Result<void> Window::request_close() {
    return request([](Window& w) { w.close_on_request(); });
}

void Window::close_on_request() {
    QUOR_MAIN_THREAD_ONLY();
    WindowEvent event(WindowEventKind::close_requested);
    m_app.deliver_window_event(*this, event);
    if (event.close_prevented()) return;
    ask_page_to_close([weak = weak_from_this()](bool agreed) {
        if (auto self = weak.lock(); self && agreed) self->close_now();
    });
}

void Window::close_now() {
    QUOR_MAIN_THREAD_ONLY();
    if (m_window) gtk_widget_destroy(m_window);
}

void Window::ask_page_to_close(std::function<void(bool agreed)> answer) {
    QUOR_MAIN_THREAD_ONLY();
    if (!m_view) {
        answer(true);
        return;
    }
    m_close_answers.push_back(std::move(answer));
    if (m_close_answers.size() > 1) return;  // the page is being asked already
    // A page whose process hangs would never answer, and its user could not close the window.
    if (!webkit_web_view_get_is_web_process_responsive(m_view)) {
        settle_close_ask(true);
        return;
    }
    // The view emits "close" once the page agreed (at once when it has no handler or no
    // process); a page whose user chose to stay says nothing, which the leave dialog reports.
    webkit_web_view_try_close(m_view);
}

void Window::settle_close_ask(bool agreed) {
    QUOR_MAIN_THREAD_ONLY();
    m_close_said = false;
    ++m_close_round;
    auto answers = std::exchange(m_close_answers, {});
    for (auto& answer : answers) answer(agreed);
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    // The window closes once the page has agreed, if it does.
    static_cast<Window*>(data)->close_on_request();
    return TRUE;
}

void Window::on_view_close(WebKitWebView*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<Window*>(data);
    if (!self->m_close_answers.empty()) {
        if (self->m_close_said) return;
        self->m_close_said = true;
        self->await_page_close_answer();
    } else {
        // window.close() from the page: a close request like the user's.
        self->close_on_request();
    }
}

// Seconds a page may take to handle a close before it counts as hung; a page at work answers in
// far less even on a starved machine.
constexpr guint k_hung_page_close_seconds = 10;

void Window::await_page_close_answer() {
    QUOR_MAIN_THREAD_ONLY();
    // The view says "close" once the page agreed, or when the page has not begun to answer within
    // 50 ms, which a busy machine easily misses: closing then would throw away work the page was
    // about to ask about. The page handles the close before a script sent after it, and while
    // its question waits for the user it runs nothing else; so when this script has run, either
    // the page agreed or its question is open (m_page_asking) and the user's answer settles.
    struct Awaited {
        std::weak_ptr<Window> window;
        unsigned round;
        // The page has handled the close (or its process has gone, which keeps nothing either)
        // or hangs: the close goes ahead unless its question is open.
        void settle() const {
            auto self = window.lock();
            if (!self || self->m_close_round != round || self->m_page_asking) return;
            self->settle_close_ask(true);
        }
    };
    webkit_web_view_evaluate_javascript(
        m_view, "void 0", -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Awaited> awaited(static_cast<Awaited*>(data));
            platform::gtk::GErrorHolder error;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                             result, error.out())) {
                g_object_unref(value);
            }
            awaited->settle();
        },
        new Awaited{weak_from_this(), m_close_round});
    // A page that hangs in its handler never answers, and its user could not close the window.
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, k_hung_page_close_seconds,
        +[](gpointer data) -> gboolean {
            static_cast<Awaited*>(data)->settle();
            return G_SOURCE_REMOVE;
        },
        new Awaited{weak_from_this(), m_close_round},
        +[](gpointer data) { delete static_cast<Awaited*>(data); });
}

gboolean Window::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    if (webkit_script_dialog_get_dialog_type(dialog) !=
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        return FALSE;  // WebKit's own dialogs for alert, confirm and prompt
    }
    auto* self = static_cast<Window*>(data);
    // A hidden window (hide on close, a quit from the tray) comes back to ask its question.
    gtk_widget_show(self->m_window);
    gtk_window_present(GTK_WINDOW(self->m_window));
    self->m_page_asking = true;
    ask_leave_page(GTK_WINDOW(self->m_window), dialog, [weak = self->weak_from_this()](bool leave) {
        auto window = weak.lock();
        if (!window) return;
        window->m_page_asking = false;
        // Staying is reported by nothing else. Leaving is reported by the view's "close", which
        // it does not repeat when it said it already, before the question came.
        if (!leave) {
            window->settle_close_ask(false);
        } else if (window->m_close_said) {
            window->settle_close_ask(true);
        }
    });
    return TRUE;
}

}  // namespace quor::shell::gtk
