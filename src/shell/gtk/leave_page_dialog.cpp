/*
 * Shows a modal GTK question for a WebKit beforeunload confirmation and passes the user's choice
 * back to WebKit. A heap Pending object, owned by the question widget through its object data,
 * holds a reference to the WebKit dialog and answers it at most once. The answer comes from the
 * dialog's response, or is stay when the widget is destroyed without one, for instance with its
 * parent window.
 */
#include "shell/gtk/leave_page_dialog.hpp"

#include "platform/leave_page_texts.hpp"
#include "util/main_thread_check.hpp"

#include <memory>

namespace quor::shell::gtk {

namespace {

// The WebKit dialog waiting for the user, answered once.
struct Pending {
    WebKitScriptDialog* dialog;
    std::function<void(bool leave)> answered;
    bool done = false;

    // The done flag turns the destructor's later call into a no-op after a response, so WebKit and
    // `answered` each hear the choice only once.
    void answer(bool leave) {
        if (done) return;
        done = true;
        webkit_script_dialog_confirm_set_confirmed(dialog, leave ? TRUE : FALSE);
        webkit_script_dialog_close(dialog);
        if (answered) answered(leave);
    }
    // Runs when the widget's data is freed; if no response came first, this answers stay before
    // dropping the reference taken in ask_leave_page.
    ~Pending() {
        answer(false);
        webkit_script_dialog_unref(dialog);
    }
};

}  // namespace

void ask_leave_page(GtkWindow* parent, WebKitScriptDialog* dialog,
                    std::function<void(bool leave)> answered) {
    QUOR_MAIN_THREAD_ONLY();
    // As the web view's own UI, it speaks the user's language (read at each question, as the
    // locale of a running program does not change).
    const platform::LeavePageTexts& texts =
        platform::leave_page_texts(platform::text_language(platform::user_default_ui_language()));
    GtkWidget* question =
        gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", texts.question);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", texts.detail);
    gtk_window_set_title(GTK_WINDOW(question), texts.title);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(question), TRUE);
    gtk_dialog_add_buttons(GTK_DIALOG(question), texts.stay, GTK_RESPONSE_CANCEL, texts.leave,
                           GTK_RESPONSE_ACCEPT, nullptr);
    // As in browsers: Enter leaves, Escape stays.
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);

    auto* pending = new Pending{webkit_script_dialog_ref(dialog), std::move(answered)};
    g_object_set_data_full(G_OBJECT(question), "quor-pending", pending,
                           [](gpointer data) { delete static_cast<Pending*>(data); });
    g_signal_connect(
        question, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer) {
            auto* waiting =
                static_cast<Pending*>(g_object_get_data(G_OBJECT(self), "quor-pending"));
            // The answer is given first; gtk_widget_destroy then frees the data, and the
            // destructor finds done already set.
            if (waiting) waiting->answer(response == GTK_RESPONSE_ACCEPT);
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        nullptr);
    gtk_window_present(GTK_WINDOW(question));
}

gboolean answer_leave_page_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    QUOR_MAIN_THREAD_ONLY();
    // Returning FALSE leaves every other kind of dialog to WebKit's default handling, while TRUE
    // tells WebKit this one is handled.
    if (webkit_script_dialog_get_dialog_type(dialog) !=
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        return FALSE;
    }
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // A view that is not inside a window gets an unparented question, and no callback is passed
    // here.
    ask_leave_page(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, dialog, nullptr);
    return TRUE;
}

}  // namespace quor::shell::gtk
