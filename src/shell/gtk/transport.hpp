#pragma once

// The command transport of one web view's scripts: the bridge script in a script world of its own,
// in the top document only, holding the one message handler through which pages reach native
// commands. The bridge reports its document's origin and its window's token; nothing a page sends
// can change them. A page's pop-up reaches the handler of its opener's scripts (WebKit keeps
// related views on one set of scripts), so a call is put down to the window its token names, never
// to the window whose scripts carried it. See src/shell/scripts/transport_bridge.js for the page
// side.
//
// Threading: made, fed and destroyed on the main thread. Replies may be given on any thread; they
// are carried to the main thread before they reach the page.

#include "platform/gtk/glib_handles.hpp"
#include "shell/command.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace quor::shell::gtk {

class App;
class Window;

class Transport {
  public:
    Transport(App& app, WebKitUserContentManager* scripts);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Adds the bridge script to a web view's scripts (before any page script).
    static void install_bridge(WebKitUserContentManager* scripts);

    // Hands the bridge of the view's current document the token of the window it speaks for; the
    // bridge holds its calls until then. Called whenever the view may have a new document. The
    // bridge keeps arguments over `max_argument_bytes` to itself (they would be refused).
    static void identify_window(WebKitWebView* view, const std::string& token,
                                std::size_t max_argument_bytes);

    // Calls of one window waiting for their reply at most; more are refused at once, so a page
    // that floods invoke cannot make native memory grow without bound. The user's way out (the
    // exit commands) is never refused.
    static constexpr int k_max_pending = 256;

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
    // Reads the message's head, then hands the call on.
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);
    // One command message as the bridge sends it.
    struct Message;
    static Result<Message> parse_message(JSCValue* message);
    // Finds the calling window, checks the caller and the call limits, reads the arguments and
    // routes the call.
    void dispatch(Message request, WebKitScriptMessageReply* reply, JSCContext* context);

    App& m_app;
    platform::gtk::GObjectPtr<WebKitUserContentManager> m_scripts;
    gulong m_handler_id = 0;
};

}  // namespace quor::shell::gtk
