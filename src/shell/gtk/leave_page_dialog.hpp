#pragma once

// The question a page's beforeunload handler puts to its user, on closing its window or leaving
// it for another page: leave (the unsaved work is lost) or stay. The page's own text is not shown:
// a page cannot word the question it makes the browser ask.
//
// Threading: main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace quor::shell::gtk {

// Answers a WebKit script dialog of the kind "before unload confirm" with a modal dialog over
// `parent`, shown at once; `answered` runs once with the user's choice (true: leave) after WebKit
// has it. A dialog that goes away unanswered (its window closed under it) means stay.
void ask_leave_page(GtkWindow* parent, WebKitScriptDialog* dialog,
                    std::function<void(bool leave)> answered);

// The web view's "script-dialog" handler for views outside the program's windows: the leave
// question as above, every other dialog WebKit's own.
gboolean answer_leave_page_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer);

}  // namespace quor::shell::gtk
