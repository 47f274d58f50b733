#pragma once

// The command transport of one web view: the bridge script in a script world of its own, in the
// top document only, holding the one message handler through which pages reach native commands.
// The bridge reports its document's origin; nothing a page sends can change it. See
// src/shell/scripts/transport_bridge.js for the page side.
//
// Threading: made, fed and destroyed on the main thread. Replies may be given on any thread; they
// are carried to the main thread before they reach the page.

#include "platform/gtk/glib_handles.hpp"
#include "shell/command.hpp"

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

namespace quor::shell::gtk {

class App;
class Window;

class Transport {
  public:
    Transport(App& app, WebKitUserContentManager* scripts, Window& window);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Adds the bridge script to a web view's scripts (before any page script).
    static void install_bridge(WebKitUserContentManager* scripts);

    // Calls of one web view waiting for their reply at most; more are refused at once, so a page
    // that floods invoke cannot make native memory grow without bound.
    static constexpr int k_max_pending = 256;

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);

    App& m_app;
    platform::gtk::GObjectPtr<WebKitUserContentManager> m_scripts;
    Window& m_window;
    gulong m_handler_id = 0;
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
};

}  // namespace quor::shell::gtk
