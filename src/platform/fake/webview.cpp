/*
 * Implements the in-memory web view. Each public call first looks for a failure a test has armed
 * for its operation; if there is one, it returns that text and does nothing. Otherwise it records
 * an action string, stores a setting or registers a handler. Raising a download runs copies of the
 * registered handlers over one DownloadStartingEventArgs, then either ends its DownloadOperation
 * (when cancelled) or starts it at the handlers' result path. The navigation list and url() are
 * derived from the recorded action strings, not stored apart.
 */
#include "platform/fake/webview.hpp"

#include <utility>

namespace quor::platform::fake {

namespace {

// Searches in the order failures were armed, so when one operation was armed twice the first text
// wins; an operation never armed gives nothing.
template <class Operation>
std::optional<std::string> find_failure(
    const std::vector<std::pair<Operation, std::string>>& failures, Operation operation) {
    for (const auto& [failing, error] : failures) {
        if (failing == operation) {
            return error;
        }
    }
    return std::nullopt;
}

}  // namespace

// A handler added after end() is dropped without being called, so a test must register before the
// download ends.
void DownloadOperation::add_ended(std::function<void()> handler) {
    if (m_ended) return;
    m_ended_handlers.push_back(std::move(handler));
}

// Cancelling an ended download does nothing. Otherwise the file at the started path is removed,
// with errors ignored since the test may never have created it, and end() runs the ended handlers;
// a download never started has no path, and nothing is removed.
void DownloadOperation::cancel() {
    if (m_ended) return;
    m_cancelled = true;
    if (m_path) {
        std::error_code ignored;
        std::filesystem::remove(*m_path, ignored);
    }
    end();
}

void DownloadOperation::end() {
    if (m_ended) return;
    m_ended = true;
    // The handlers are moved out before any is called, so a handler that calls add_ended sees
    // m_ended already set and is ignored, and the loop never runs over a vector that is changing.
    auto handlers = std::exchange(m_ended_handlers, {});
    for (auto& handler : handlers) handler();
}

void DownloadStartingEventArgs::fail(Operation operation, std::string error) {
    m_failures.emplace_back(operation, std::move(error));
}

std::optional<std::string> DownloadStartingEventArgs::failure(Operation operation) const {
    return find_failure(m_failures, operation);
}

// Each setter checks for an armed failure first and then returns it with the stored value
// unchanged, so a test sees what the handler had set before the failing call.
Result<void> DownloadStartingEventArgs::put_cancel(bool cancel) {
    if (auto error = failure(Operation::put_cancel)) {
        return unexpected(*error);
    }
    m_cancel = cancel;
    return {};
}

// Until a handler puts another, this is the proposed path given to the constructor.
Result<std::filesystem::path> DownloadStartingEventArgs::result_file_path() const {
    if (auto error = failure(Operation::result_file_path)) {
        return unexpected(*error);
    }
    return m_result_path;
}

Result<void> DownloadStartingEventArgs::put_result_file_path(const std::filesystem::path& path) {
    if (auto error = failure(Operation::put_result_file_path)) {
        return unexpected(*error);
    }
    m_result_path = path;
    return {};
}

Result<void> DownloadStartingEventArgs::put_handled(bool handled) {
    if (auto error = failure(Operation::put_handled)) {
        return unexpected(*error);
    }
    m_handled = handled;
    return {};
}

// The held object stays alive until file_created() drops it; holding() tells a test whether it is
// still held.
Result<void> DownloadStartingEventArgs::hold_until_created(std::shared_ptr<void> hold) {
    if (auto error = failure(Operation::hold_until_created)) {
        return unexpected(*error);
    }
    m_hold = std::move(hold);
    return {};
}

void WebView::fail(Operation operation, std::string error) {
    m_failures.emplace_back(operation, std::move(error));
}

std::optional<std::string> WebView::failure(Operation operation) const {
    return find_failure(m_failures, operation);
}

// A call that fails records nothing, so actions() and navigations() list only calls that
// succeeded.
Result<void> WebView::record(Operation operation, Action action) {
    if (auto error = failure(operation)) {
        return unexpected(*error);
    }
    m_actions.push_back(std::move(action));
    return {};
}

Result<void> WebView::add_download_starting(DownloadStartingHandler handler) {
    if (auto error = failure(Operation::add_download_starting)) {
        return unexpected(*error);
    }
    m_download_handlers.push_back(std::move(handler));
    return {};
}

Result<void> WebView::add_process_failed(ProcessFailedHandler handler) {
    if (auto error = failure(Operation::add_process_failed)) {
        return unexpected(*error);
    }
    m_process_failed_handlers.push_back(std::move(handler));
    return {};
}

Result<void> WebView::navigate(std::string_view url) {
    return record(Operation::navigate, "navigate " + std::string(url));
}

Result<void> WebView::reload() {
    return record(Operation::reload, "reload");
}

// Taken from the last recorded navigate, so an error page, a reload or a history step leaves it
// unchanged: after navigating to a, then b, then go_back, it still returns b.
Result<std::string> WebView::url() const {
    const auto navigated = navigations();
    if (navigated.empty()) return unexpected("The web view has no address");
    return navigated.back();
}

Result<void> WebView::show_error_page(std::string_view html) {
    return record(Operation::show_error_page, "error_page " + std::string(html));
}
Result<void> WebView::go_back() {
    return record(Operation::go_back, "go_back");
}
Result<void> WebView::go_forward() {
    return record(Operation::go_forward, "go_forward");
}

// Until the first successful call password_autosave() stays empty, which tells a test the setting
// was never made.
Result<void> WebView::set_password_autosave_enabled(bool enabled) {
    if (auto error = failure(Operation::set_password_autosave_enabled)) {
        return unexpected(*error);
    }
    m_password_autosave = enabled;
    return {};
}

// The returned copy shares its operation (a shared_ptr) with the one the handlers reached through
// download_operation().
DownloadStartingEventArgs WebView::raise_download_starting(std::filesystem::path proposed_path) {
    DownloadStartingEventArgs args(std::move(proposed_path), k_partial_suffix);
    raise_download_starting(args);
    return args;
}

void WebView::raise_download_starting(DownloadStartingEventArgs& args) {
    // A copy, so a handler that registers another one does not invalidate the loop.
    auto handlers = m_download_handlers;
    for (auto& handler : handlers) {
        handler(*this, args);
    }
    // A cancel put by any handler ends the operation without starting it, so it has no path and
    // removes nothing; otherwise it starts at whatever result path the handlers left.
    if (args.cancel()) {
        args.operation().end();
    } else {
        args.operation().start(args.path());
    }
}

void WebView::raise_process_failed(ProcessFailedKind kind) {
    // Copied for the same reason as the download handlers: a handler may register another.
    auto handlers = m_process_failed_handlers;
    for (auto& handler : handlers) {
        handler(*this, kind);
    }
}

std::vector<std::string> WebView::navigations() const {
    constexpr std::string_view k_prefix = "navigate ";
    std::vector<std::string> urls;
    for (const auto& action : m_actions) {
        // rfind at position 0 matches only a leading "navigate ", so an "error_page ..." whose
        // html contains that word is not taken for a navigation.
        if (action.rfind(k_prefix, 0) == 0) {
            urls.push_back(action.substr(k_prefix.size()));
        }
    }
    return urls;
}

}  // namespace quor::platform::fake
