/*
 * Applies per-view settings and crash recovery on a platform web view, logging any failure to set
 * them up. The crash handler reloads the page only when the renderer exited, and only while
 * allow_crash_reload grants it; the grants are kept in a thread-local list.
 */
#include "app/window/webview_callbacks.hpp"

#include <algorithm>
#include <vector>

#include "util/log.hpp"

namespace quor {

namespace {

using TimePoint = shell::Runtime::Clock::time_point;

// The instants of granted reloads on this thread, pruned on each query.
thread_local std::vector<TimePoint> t_recent_recoveries;

}  // namespace

void apply_password_autosave(platform::WebView& webview, bool enabled) {
    if (auto set = webview.set_password_autosave_enabled(enabled); !set) {
        log_line("Failed to configure WebView2 password autosave: {}", set.error());
    }
}

void watch_renderer_crash(platform::WebView& webview, shell::Runtime& runtime) {
    auto added = webview.add_process_failed(
        [&runtime](platform::WebView& sender, platform::ProcessFailedKind kind) {
            // Failure kinds other than a renderer exit are ignored.
            if (kind != platform::ProcessFailedKind::render_process_exited) return;
            if (allow_crash_reload(runtime.now())) (void)sender.reload();
        });
    if (!added) log_line("Failed to watch for a WebView2 renderer crash: {}", added.error());
}

bool allow_crash_reload(TimePoint now) {
    auto& recent = t_recent_recoveries;
    std::erase_if(recent, [now](TimePoint at) {
        const auto age = at > now ? TimePoint::duration::zero() : now - at;
        // Truncated to whole seconds, so an age of 59.9 s counts as 59 and the entry stays. With
        // reloads granted at 0 s and 30 s, a call at 50 s is refused; at 61 s the first entry is
        // pruned and the reload is allowed.
        return std::chrono::duration_cast<std::chrono::seconds>(age) >= k_recovery_window;
    });
    if (recent.size() >= k_max_recoveries) return false;
    recent.push_back(now);
    return true;
}

}  // namespace quor
