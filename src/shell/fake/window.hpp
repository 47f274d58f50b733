#pragma once

// A window held in memory. Operations change its state at once (the test thread stands for the
// main thread); the test reads that state, raises page loads and close requests, and makes any
// operation fail. Each window owns a fake platform web view for with_webview().

#include "platform/fake/webview.hpp"
#include "shell/events.hpp"
#include "shell/window.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quor::shell::fake {

class App;

class Window final : public shell::Window, public std::enable_shared_from_this<Window> {
  public:
    enum class Operation {
        show,
        hide,
        minimize,
        unminimize,
        set_focus,
        is_visible,
        is_minimized,
        set_title,
        set_icon,
        set_zoom,
        set_theme,
        set_badge_count,
        native_handle,
        reload,
        eval,
        url,
        cookies_for_url,
        with_webview,
        request_close,
        maximize,
        unmaximize,
        is_maximized,
        set_fullscreen,
        is_fullscreen,
        set_resizable,
        start_dragging,
        theme,
    };

    Window(App& app, WindowOptions options);

    const std::string& label() const override { return m_label; }
    shell::App& app() override;

    Result<void> show() override;
    Result<void> hide() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;
    Result<bool> is_visible() override;
    Result<bool> is_minimized() override;
    Result<void> maximize() override;
    Result<void> unmaximize() override;
    Result<bool> is_maximized() override;
    Result<void> set_fullscreen(bool fullscreen) override;
    Result<bool> is_fullscreen() override;
    Result<void> set_resizable(bool resizable) override;
    Result<void> start_dragging() override;
    Result<Theme> theme() override;
    Result<void> set_title(const std::string& title) override;
    Result<void> set_icon(const Image& icon) override;
    Result<void> set_zoom(double factor) override;
    Result<void> set_theme(std::optional<Theme> theme) override;
    Result<void> set_badge_count(std::optional<std::int64_t> count) override;
    Result<NativeWindowHandle> native_handle() override;
    Result<void> reload() override;
    Result<void> eval(const std::string& script) override;
    Result<std::string> url() override;
    Result<std::vector<Cookie>> cookies_for_url(const std::string& url) override;
    Result<void> with_webview(std::function<void(platform::WebView&)> callback) override;
    Result<void> request_close() override;
    bool take_user_gesture(GestureUse use) override;

    // --- what a test sets up -------------------------------------------------------------------
    // Every later call of the operation fails with `error` and changes nothing.
    void fail(Operation operation, std::string error);
    void set_current_url(std::string url);
    void set_cookies(const std::string& url, std::vector<Cookie> cookies);
    // The page asks to stay whenever it is asked to close, as one with unsaved work whose user
    // chose to stay.
    void set_page_keeps_open(bool keeps_open);
    bool page_keeps_open() const;

    // --- what a test raises --------------------------------------------------------------------
    // Calls the page-load hook; a finished load also makes `url` the current URL.
    void raise_page_load(PageLoadEvent event, const std::string& url);
    // A close request from the user: the window-event hook may prevent it, the page may keep
    // its window open; otherwise the window closes (see App). Answers whether the window closed.
    bool raise_close_request();
    // A press of the user on the page (a click or a key), now on the runtime's clock.
    void raise_user_press();

    // --- what a test reads ---------------------------------------------------------------------
    const WindowOptions& options() const { return m_options; }
    // Window operations in the order they were asked, failed ones included: "show", "hide",
    // "minimize", "unminimize", "set_focus", "set_icon", "reload", "maximize", "unmaximize",
    // "start_dragging".
    std::vector<std::string> actions() const;
    bool visible() const;
    bool minimized() const;
    bool focused() const;
    bool closed() const;
    std::string title() const;
    std::optional<Image> icon() const;
    double zoom() const;
    // The theme set last (none: following the system).
    std::optional<Theme> set_theme_value() const;
    bool maximized() const;
    bool fullscreen() const;
    bool resizable() const;
    // Outer none: never set; inner none: the badge was removed.
    std::optional<std::optional<std::int64_t>> badge_count() const;
    std::vector<std::string> evaluated_scripts() const;
    std::vector<std::string> cookie_queries() const;
    platform::fake::WebView& webview() { return m_webview; }

    // Called by App when the window goes away.
    void mark_closed();

  private:
    std::optional<std::string> failure(Operation operation) const;
    Result<void> act(Operation operation, const char* name);

    App& m_app;
    const std::string m_label;
    const WindowOptions m_options;
    platform::fake::WebView m_webview;
    UserGestures m_gestures;

    mutable std::mutex m_mutex;
    std::map<Operation, std::string> m_failures;
    std::vector<std::string> m_actions;
    bool m_visible;
    bool m_minimized = false;
    bool m_maximized;
    bool m_fullscreen;
    bool m_resizable;
    bool m_focused;
    bool m_closed = false;
    bool m_page_keeps_open = false;
    std::string m_title;
    std::optional<Image> m_icon;
    double m_zoom = 1.0;
    std::optional<Theme> m_theme;
    std::optional<std::optional<std::int64_t>> m_badge;
    std::string m_url;
    std::vector<std::string> m_scripts;
    std::map<std::string, std::vector<Cookie>> m_cookies;
    std::vector<std::string> m_cookie_queries;
};

}  // namespace quor::shell::fake
