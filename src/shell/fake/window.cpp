/*
 * Each operation takes m_mutex, checks failure(operation) and changes state only when that check
 * passes, so a failed call or a closed window leaves the state as it was. act also logs the name
 * for actions(), and operations that skip act leave no log entry. with_webview, request_close,
 * raise_page_load and the gesture calls reach the web view, the App or the runtime clock without
 * holding m_mutex. State starts from WindowOptions, and the readers return copies.
 */
#include "shell/fake/window.hpp"

#include "shell/context.hpp"
#include "shell/fake/app.hpp"

namespace quor::shell::fake {

namespace {

std::string initial_url(const WebViewUrl& url) {
    if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
    // A local path becomes a URL through local_url; an external URL is used as given.
    return local_url(std::get<AppPath>(url).path);
}

}  // namespace

// m_label copies options.label before options is moved into m_options, which depends on m_label
// being declared first; the state members after it read from m_options, not from the moved-from
// argument.
Window::Window(App& app, WindowOptions options)
    : m_app(app),
      m_label(options.label),
      m_options(std::move(options)),
      m_visible(m_options.visible),
      m_maximized(m_options.maximized),
      m_fullscreen(m_options.fullscreen),
      m_resizable(m_options.resizable),
      m_focused(m_options.focused),
      m_title(m_options.title),
      m_theme(m_options.theme),
      m_url(initial_url(m_options.url)) {}

shell::App& Window::app() {
    return m_app;
}

std::optional<std::string> Window::failure(Operation operation) const {
    // A closed window fails every operation with k_window_closed, ahead of any failure set by the
    // test.
    if (m_closed) return std::string(k_window_closed);
    auto it = m_failures.find(operation);
    if (it == m_failures.end()) return std::nullopt;
    return it->second;
}

Result<void> Window::act(Operation operation, const char* name) {
    // Callers already hold m_mutex; act and failure take no lock of their own.
    m_actions.emplace_back(name);
    if (auto error = failure(operation)) return unexpected(*error);
    return {};
}

Result<void> Window::show() {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::show, "show");
    if (result) m_visible = true;
    return result;
}

Result<void> Window::hide() {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::hide, "hide");
    if (result) {
        m_visible = false;
        // Hiding also drops focus, and a later show does not give it back.
        m_focused = false;
    }
    return result;
}

Result<void> Window::minimize() {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::minimize, "minimize");
    // Minimizing leaves m_visible unchanged, so a shown window still answers true to is_visible
    // while minimized.
    if (result) m_minimized = true;
    return result;
}

Result<void> Window::unminimize() {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::unminimize, "unminimize");
    if (result) m_minimized = false;
    return result;
}

Result<void> Window::set_focus() {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::set_focus, "set_focus");
    if (result) m_focused = true;
    return result;
}

Result<bool> Window::is_visible() {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::is_visible)) return unexpected(*error);
    return m_visible;
}

Result<bool> Window::is_minimized() {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::is_minimized)) return unexpected(*error);
    return m_minimized;
}

Result<void> Window::maximize() {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::maximize, "maximize");
    if (result) m_maximized = true;
    return result;
}

Result<void> Window::unmaximize() {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::unmaximize, "unmaximize");
    if (result) m_maximized = false;
    return result;
}

Result<bool> Window::is_maximized() {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::is_maximized)) return unexpected(*error);
    return m_maximized;
}

Result<void> Window::set_fullscreen(bool fullscreen) {
    std::lock_guard lock(m_mutex);
    // set_fullscreen and set_resizable do not go through act, so they leave no entry in actions().
    if (auto error = failure(Operation::set_fullscreen)) return unexpected(*error);
    m_fullscreen = fullscreen;
    return {};
}

Result<bool> Window::is_fullscreen() {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::is_fullscreen)) return unexpected(*error);
    return m_fullscreen;
}

Result<void> Window::set_resizable(bool resizable) {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::set_resizable)) return unexpected(*error);
    m_resizable = resizable;
    return {};
}

Result<void> Window::start_dragging() {
    std::lock_guard lock(m_mutex);
    return act(Operation::start_dragging, "start_dragging");
}

Result<Theme> Window::theme() {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::theme)) return unexpected(*error);
    // The fake's system theme is light.
    return m_theme.value_or(Theme::light);
}

Result<void> Window::set_title(const std::string& title) {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::set_title)) return unexpected(*error);
    m_title = title;
    return {};
}

Result<void> Window::set_icon(const Image& icon) {
    std::lock_guard lock(m_mutex);
    auto result = act(Operation::set_icon, "set_icon");
    if (result) m_icon = icon;
    return result;
}

Result<void> Window::set_zoom(double factor) {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::set_zoom)) return unexpected(*error);
    m_zoom = factor;
    return {};
}

Result<void> Window::set_theme(std::optional<Theme> theme) {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::set_theme)) return unexpected(*error);
    // nullopt records that the window follows the system again, and theme() then answers light.
    m_theme = theme;
    return {};
}

Result<void> Window::set_badge_count(std::optional<std::int64_t> count) {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::set_badge_count)) return unexpected(*error);
    m_badge = count;
    return {};
}

Result<NativeWindowHandle> Window::native_handle() {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::native_handle)) return unexpected(*error);
    // Any stable non-zero number will do for a window that exists only in memory.
    return NativeWindowHandle{reinterpret_cast<std::uintptr_t>(this)};
}

Result<void> Window::reload() {
    std::lock_guard lock(m_mutex);
    return act(Operation::reload, "reload");
}

Result<void> Window::eval(const std::string& script) {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::eval)) return unexpected(*error);
    // Scripts are only recorded; none of them runs.
    m_scripts.push_back(script);
    return {};
}

Result<std::string> Window::url() {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::url)) return unexpected(*error);
    // This is the URL from the options, or the last one set by set_current_url or by a finished
    // page load.
    return m_url;
}

Result<std::vector<Cookie>> Window::cookies_for_url(const std::string& url) {
    std::lock_guard lock(m_mutex);
    if (auto error = failure(Operation::cookies_for_url)) return unexpected(*error);
    // Each query is logged, including one for a URL with no cookies set, which answers an empty
    // list.
    m_cookie_queries.push_back(url);
    auto it = m_cookies.find(url);
    if (it == m_cookies.end()) return std::vector<Cookie>{};
    return it->second;
}

Result<void> Window::with_webview(std::function<void(platform::WebView&)> callback) {
    {
        std::lock_guard lock(m_mutex);
        // The lock is released before the callback, so the callback may call back into this window
        // without deadlocking on the non-recursive mutex.
        if (auto error = failure(Operation::with_webview)) return unexpected(*error);
    }
    // The test thread is the main thread here: the callback runs at once.
    callback(m_webview);
    return {};
}

Result<void> Window::request_close() {
    {
        std::lock_guard lock(m_mutex);
        if (auto error = failure(Operation::request_close)) return unexpected(*error);
    }
    // This takes the same path as a close from the user, with m_mutex released so the App may call
    // mark_closed; whether the window actually closed is not returned here.
    raise_close_request();
    return {};
}

void Window::fail(Operation operation, std::string error) {
    std::lock_guard lock(m_mutex);
    // A later fail for the same operation replaces the earlier error.
    m_failures[operation] = std::move(error);
}

void Window::set_current_url(std::string url) {
    std::lock_guard lock(m_mutex);
    m_url = std::move(url);
}

void Window::set_cookies(const std::string& url, std::vector<Cookie> cookies) {
    std::lock_guard lock(m_mutex);
    m_cookies[url] = std::move(cookies);
}

void Window::raise_page_load(PageLoadEvent event, const std::string& url) {
    // Only a finished load changes the URL, and it does so before the hook runs, so url() inside
    // the hook already answers the new URL.
    if (event == PageLoadEvent::finished) set_current_url(url);
    m_app.deliver_page_load(*this, PageLoadPayload{event, url});
}

void Window::set_page_keeps_open(bool keeps_open) {
    std::lock_guard lock(m_mutex);
    m_page_keeps_open = keeps_open;
}

bool Window::page_keeps_open() const {
    std::lock_guard lock(m_mutex);
    return m_page_keeps_open;
}

bool Window::take_user_gesture(GestureUse use) {
    // The runtime's current time is passed in, so the test's virtual clock, not wall time, governs
    // gestures.
    return m_gestures.take(use, m_app.runtime().now());
}

void Window::raise_user_press() {
    // The page gets the press at once here.
    m_gestures.note_press(m_app.runtime().now());
    m_gestures.note_press_seen();
}

bool Window::raise_close_request() {
    return m_app.deliver_close_request(*this);
}

void Window::mark_closed() {
    std::lock_guard lock(m_mutex);
    // A closed window also reads as hidden; every other flag keeps its last value.
    m_closed = true;
    m_visible = false;
}

std::vector<std::string> Window::actions() const {
    std::lock_guard lock(m_mutex);
    return m_actions;
}
bool Window::visible() const {
    std::lock_guard lock(m_mutex);
    return m_visible;
}
bool Window::minimized() const {
    std::lock_guard lock(m_mutex);
    return m_minimized;
}
bool Window::focused() const {
    std::lock_guard lock(m_mutex);
    return m_focused;
}
bool Window::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}
std::string Window::title() const {
    std::lock_guard lock(m_mutex);
    return m_title;
}
std::optional<Image> Window::icon() const {
    std::lock_guard lock(m_mutex);
    return m_icon;
}
double Window::zoom() const {
    std::lock_guard lock(m_mutex);
    return m_zoom;
}
std::optional<Theme> Window::set_theme_value() const {
    std::lock_guard lock(m_mutex);
    return m_theme;
}
bool Window::maximized() const {
    std::lock_guard lock(m_mutex);
    return m_maximized;
}
bool Window::fullscreen() const {
    std::lock_guard lock(m_mutex);
    return m_fullscreen;
}
bool Window::resizable() const {
    std::lock_guard lock(m_mutex);
    return m_resizable;
}
std::optional<std::optional<std::int64_t>> Window::badge_count() const {
    std::lock_guard lock(m_mutex);
    return m_badge;
}
std::vector<std::string> Window::evaluated_scripts() const {
    std::lock_guard lock(m_mutex);
    return m_scripts;
}
std::vector<std::string> Window::cookie_queries() const {
    std::lock_guard lock(m_mutex);
    return m_cookie_queries;
}

}  // namespace quor::shell::fake
