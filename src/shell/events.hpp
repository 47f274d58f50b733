#pragma once

// What the shell reports to the program: page loads, window events, run events.
// All of them are delivered on the main thread (see app.hpp).

#include <optional>
#include <string>

namespace quor::shell {

enum class PageLoadEvent { started, finished };

// Payload of the page-load hook. `url` is the absolute URL of the document, as the web view
// serialises it ("about:blank" included).
struct PageLoadPayload {
    PageLoadEvent event;
    std::string url;
};

enum class WindowEventKind {
    close_requested,
    destroyed,
    focused,
    unfocused,
    resized,
    moved,
    theme_changed
};

// A window event handed to the window-event hook. Only a close request can be prevented: the
// hook calls prevent_close() and the window stays open.
class WindowEvent {
  public:
    explicit WindowEvent(WindowEventKind kind) : m_kind(kind) {}
    WindowEventKind kind() const { return m_kind; }
    void prevent_close() {
        if (m_kind == WindowEventKind::close_requested) m_close_prevented = true;
    }
    bool close_prevented() const { return m_close_prevented; }

  private:
    WindowEventKind m_kind;
    bool m_close_prevented = false;
};

enum class RunEventKind {
    ready,           // the loop runs; the set-up hook has just run
    exit_requested,  // exit() was called or the last window closed; the loop goes on to exit
    exit,            // the loop ends now; the process ends with `exit_code` afterwards
    window_event,    // a window event, after the window-event hook saw it (`label`, `window_event`)
    tray_event,
    menu_event,
};

struct RunEvent {
    RunEventKind kind;
    std::optional<int> exit_code;                 // exit_requested, exit
    std::optional<std::string> label;             // window_event
    std::optional<WindowEventKind> window_event;  // window_event
};

}  // namespace quor::shell
