/*
 * Does a window's direct work on its platform web view: password autosave, renderer-crash recovery
 * and history steps. A renderer exit goes to handle_renderer_crash, which reloads while
 * allow_crash_reload grants it; after that, it replaces the dead page with a stopped page that
 * stopped_page_html builds from an embedded template and texts in the user's language. The grants
 * live in the thread-local RECENT_RECOVERIES, so the count is kept per thread. step_history uses
 * the web view when it can be reached, and otherwise evaluates an embedded script in the page.
 */
#include "app/window/webview_hooks.hpp"

#include "platform/stopped_page_texts.hpp"
#include "platform/webview.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "util/embedded_resources.hpp"
#include "util/log.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace quor {

// Only granted reloads are pushed; allow_crash_reload prunes the old ones.
thread_local std::vector<shell::Runtime::Clock::time_point> RECENT_RECOVERIES;

void apply_password_autosave(platform::WebView& webview, bool enabled) {
    if (auto set = webview.set_password_autosave_enabled(enabled); !set) {
        log_line("Failed to configure WebView2 password autosave: {}", set.error());
    }
}

void watch_renderer_crash(platform::WebView& webview, const shell::Runtime& runtime) {
    auto watched = webview.add_process_failed(
        [&runtime](platform::WebView& sender, platform::ProcessFailedKind kind) {
            // A failed reload has nobody to go to: the page simply stays as it is.
            (void)handle_renderer_crash(sender, kind, runtime);
        });
    if (!watched) {
        log_line("Failed to watch for a WebView2 renderer crash: {}", watched.error());
    }
}

Result<void> handle_renderer_crash(platform::WebView& sender, platform::ProcessFailedKind kind,
                                   const shell::Runtime& runtime) {
    // Any other failure kind counts as success with nothing done.
    if (kind != platform::ProcessFailedKind::render_process_exited) return {};
    // The reload's own result is returned unchanged.
    if (allow_crash_reload(runtime)) return sender.reload();
    // Past the allowance the view would keep the dead page's last picture, and nothing in it
    // would answer: not its links, not Ctrl+R, whose handling died with the page.
    QUOR_TRY(address, sender.url());
    // The texts are chosen from the user's default UI language, mapped to a text language.
    QUOR_TRY(page, stopped_page_html(platform::stopped_page_texts(platform::text_language(
                                         platform::user_default_ui_language())),
                                     *address));
    return sender.show_error_page(*page);
}

Result<std::string> stopped_page_html(const platform::StoppedPageTexts& texts,
                                      std::string_view address) {
    // The template comes from the embedded resources. Without it, the result is an error rather
    // than a page.
    const auto page = embedded::resource("src/app/window/stopped_page.html");
    if (!page) return unexpected("the stopped page is not embedded");
    // A JSON text is a script's string literal; "<" escaped keeps a "</script>" in the address
    // from ending the script.
    std::string address_literal;
    for (const char c : nlohmann::json(std::string(address))
                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {
        address_literal += c == '<' ? std::string("\\u003c") : std::string(1, c);
    }
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"{{lang}}", texts.language_tag}, {"{{title}}", texts.title},
        {"{{message}}", texts.message},   {"{{reload}}", texts.reload},
        {"{{address}}", address_literal},
    };
    std::string html(*page);
    for (const auto& [field, text] : fields) {
        // The search resumes after the inserted text, so text that itself contains the placeholder
        // is not replaced again, and the loop always ends.
        for (auto at = html.find(field); at != std::string::npos; at = html.find(field, at)) {
            html.replace(at, field.size(), text);
            at += text.size();
        }
    }
    return html;
}

bool allow_crash_reload(shell::Runtime::Clock::time_point now) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    std::erase_if(RECENT_RECOVERIES, [now](shell::Runtime::Clock::time_point instant) {
        // An instant after now counts as age 0; only whole seconds of age count.
        const auto age = instant > now ? shell::Runtime::Clock::duration::zero() : now - instant;
        return duration_cast<seconds>(age) >= RECOVERY_WINDOW_SECS;
    });
    // With a limit of 2, a third crash within 60 s of the first is refused, and no new instant is
    // recorded for it.
    if (RECENT_RECOVERIES.size() >= k_max_recoveries) return false;
    RECENT_RECOVERIES.push_back(now);
    return true;
}

bool allow_crash_reload(const shell::Runtime& runtime) {
    // Uses the runtime's clock, which lets tests drive the allowance through the runtime.
    return allow_crash_reload(runtime.now());
}

void step_history_native(platform::WebView& webview, bool back) {
    (void)(back ? webview.go_back() : webview.go_forward());
}

void step_history(shell::Window& window, bool back) {
    // The step runs inside the callback. The returned result only tells whether the web view could
    // be reached.
    const auto handed = window.with_webview(
        [back](platform::WebView& webview) { step_history_native(webview, back); });
    if (handed) return;
    const auto script =
        embedded::resource(back ? "src/inject/history_back.js" : "src/inject/history_forward.js");
    if (!script) {
        log_line("Failed to step webview history: the history script is not embedded");
        return;
    }
    // A failed evaluation is logged, and the window stays where it is.
    if (auto evaluated = window.eval(std::string(*script)); !evaluated) {
        log_line("Failed to step webview history: {}", evaluated.error());
    }
}

}  // namespace quor
