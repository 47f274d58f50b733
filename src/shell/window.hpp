#pragma once

// A web-view window of the shell: one native window holding one web view, named by its label.
//
// Threading: every member may be called from any thread. On the main thread an operation runs at
// once. From another thread the backend carries it to the main thread: requests (show, hide, eval,
// ...) are posted and their result only says whether they could be handed over; the queries
// (is_visible, is_minimized, url, cookies_for_url) wait for the main thread's answer. Never call a
// query from a worker while holding a lock that the main thread may want.
//
// A Window handle stays valid after the window is gone. From then on every operation fails with
// k_window_closed, on the main thread and from any other: a request from a worker is refused at
// the hand-over. A request handed over while the window was open reports the hand-over alone; if
// the window goes before the main thread reaches it, it is dropped. Both backends keep to this
// (tests/support/window_contract.hpp).

#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/image.hpp"
#include "shell/user_gestures.hpp"
#include "shell/window_options.hpp"

namespace quor::platform {
class WebView;  // the platform web view (src/platform/webview.hpp)
}

namespace quor::shell {

class App;

// The error of every operation on a window that is gone.
inline constexpr const char* k_window_closed = "The window is closed";

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    bool secure = false;
    bool http_only = false;
    bool operator==(const Cookie&) const = default;
};

// The native window behind a Window, for code that talks to the windowing system directly
// (an X11 window id on GTK/X11; 0 while the window is not realised, and on Wayland, where the
// compositor knows a window only by the application id and takes its icon from the desktop entry).
struct NativeWindowHandle {
    std::uint64_t value = 0;
};

class Window {
  public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;
    virtual App& app() = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> unminimize() = 0;
    // Brings the window to the foreground and gives it the keyboard focus.
    virtual Result<void> set_focus() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_minimized() = 0;

    // What the page API's currentWindow and the window commands of pages ask for.
    virtual Result<void> maximize() = 0;
    virtual Result<void> unmaximize() = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Result<void> set_fullscreen(bool fullscreen) = 0;
    virtual Result<bool> is_fullscreen() = 0;
    virtual Result<void> set_resizable(bool resizable) = 0;
    // Starts moving the window with the pointer, as a press on a title bar does.
    virtual Result<void> start_dragging() = 0;
    // The theme the window shows now (the system's when none was set).
    virtual Result<Theme> theme() = 0;

    virtual Result<void> set_title(const std::string& title) = 0;
    virtual Result<void> set_icon(const Image& icon) = 0;
    // 1.0 is 100 %.
    virtual Result<void> set_zoom(double factor) = 0;
    // None follows the system theme.
    virtual Result<void> set_theme(std::optional<Theme> theme) = 0;
    // A number shows that count on the application's badge, none removes it. Desktops without
    // badges accept the call and show nothing.
    virtual Result<void> set_badge_count(std::optional<std::int64_t> count) = 0;
    virtual Result<NativeWindowHandle> native_handle() = 0;

    virtual Result<void> reload() = 0;
    // Runs the script in the top document's main world; fire and forget (no result comes back).
    virtual Result<void> eval(const std::string& script) = 0;
    // The URL of the document shown now, as the web view serialises it.
    virtual Result<std::string> url() = 0;
    // The cookies the web view would send with a request to `url`.
    virtual Result<std::vector<Cookie>> cookies_for_url(const std::string& url) = 0;

    // Runs `callback` on the main thread with the window's platform web view: at once when called
    // there. From another thread the result says only whether the callback could be handed over
    // (it runs later, after this returns).
    virtual Result<void> with_webview(std::function<void(platform::WebView&)> callback) = 0;

    // Asks the window to close, as the user's close button does: the window-event hook sees a
    // close request and may prevent it; then the page may keep its window open (beforeunload).
    virtual Result<void> request_close() = 0;

    // Spends the user's latest press on the page for `use` (see UserGestures): false when the
    // page has had its one `use` of that press already, or the user has not pressed at all.
    virtual bool take_user_gesture(GestureUse use) = 0;
};

}  // namespace quor::shell
