#pragma once

// What the documents of a window and its pop-ups report about their user from a script world page
// code cannot reach (src/shell/scripts/window_open_activation.js): each press a document gets, in
// order with its requests (see UserGestures), and whether the one asking for a pop-up has its
// user's activation.
//
// Whether the document that asks for a pop-up has its user's activation: WebKitGTK tells the
// `create` handler whether the asking script runs on a click, which a pop-up opened after a
// fetch or a timer of a second no longer does, and it does not say which document asks. The
// document itself says, just before it asks: the two scripts of src/shell/scripts
// (window_open_announce.js, window_open_activation.js) report its own activation from a script
// world page code cannot reach, and the request that follows uses that report up.
//
// Threading: main thread only.

#include "platform/gtk/glib_handles.hpp"
#include "shell/user_gestures.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quor::shell::gtk {

class OpenActivation {
  public:
    explicit OpenActivation(WebKitUserContentManager* scripts);
    ~OpenActivation();
    OpenActivation(const OpenActivation&) = delete;
    OpenActivation& operator=(const OpenActivation&) = delete;

    // Adds the two scripts to a web view's scripts, before the page scripts that wrap
    // window.open in their turn.
    static void install(WebKitUserContentManager* scripts);

    // Whether the document asking for a window now had its user's activation when it called
    // window.open. The report is used up, so a later request brings its own.
    bool take_activated();

    // The presses of the windows on these scripts: the pages report here which they got.
    const std::shared_ptr<UserGestures>& gestures() const { return m_gestures; }

  private:
    // WebKitGTK 4.1 hands the message as a JavaScript result (its 6.0 API as the value itself).
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self);

    platform::gtk::GObjectPtr<WebKitUserContentManager> m_scripts;
    gulong m_handler_id = 0;
    // The latest report and when it came. The request follows its report at once (one script
    // task of the page), so an old one belongs to a call that never asked for a window.
    std::optional<std::chrono::steady_clock::time_point> m_activated_at;
    const std::shared_ptr<UserGestures> m_gestures = std::make_shared<UserGestures>();
};

}  // namespace quor::shell::gtk
