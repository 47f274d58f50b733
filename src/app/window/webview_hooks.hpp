#pragma once

// What the application does on a window's platform web view directly: password autosave, reload
// after a renderer crash (but not endlessly), and history steps.
//
// Threading: the web-view callbacks, the process-failed handler and therefore allow_crash_reload
// run on the UI thread. step_history may be called from any thread; the step itself runs there.

#include "shell/runtime.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quor::platform {
class WebView;
struct StoppedPageTexts;
enum class ProcessFailedKind;
}  // namespace quor::platform

namespace quor::shell {
class App;
class Window;
}  // namespace quor::shell

namespace quor {

inline constexpr std::chrono::seconds RECOVERY_WINDOW_SECS{60};
inline constexpr std::size_t k_max_recoveries = 2;

// The moments a crash reload was allowed on this thread. Every web-view event arrives on the UI
// thread, so in practice one list serves all windows together.
extern thread_local std::vector<shell::Runtime::Clock::time_point> RECENT_RECOVERIES;

// Web-view callback of the window builder: sets autosave for every window, also switching it off
// explicitly. A failure is logged and changes nothing else.
void apply_password_autosave(platform::WebView& webview, bool enabled);

// Web-view callback of the window builder: reloads the page whenever its render process exits,
// within the allowance of allow_crash_reload on the runtime's clock. The handler stays for the
// life of the web view; the runtime (the application's) outlives every web view.
void watch_renderer_crash(platform::WebView& webview, const shell::Runtime& runtime);

// Reloads the sender when its render process exited and a reload is allowed now; once the
// allowance is spent, shows the stopped page in the user's language instead, which reloads on a
// click or Ctrl+R. Nothing is logged; the result is the reload's or the page's.
Result<void> handle_renderer_crash(platform::WebView& sender, platform::ProcessFailedKind kind,
                                   const shell::Runtime& runtime);

// The page that says a page stopped, in the words of `texts`; it loads `address` again on a
// click or Ctrl+R.
Result<std::string> stopped_page_html(const platform::StoppedPageTexts& texts,
                                      std::string_view address);

// True at most k_max_recoveries times within any RECOVERY_WINDOW_SECS; a refusal is not recorded,
// so it does not extend the span.
bool allow_crash_reload(shell::Runtime::Clock::time_point now);
bool allow_crash_reload(const shell::Runtime& runtime);

// Steps the window's history through its web view; only when the web view cannot be reached, runs
// the history step as a script in the page instead.
void step_history(shell::Window& window, bool back);
// The native step; a web view without history stays where it is, silently.
void step_history_native(platform::WebView& webview, bool back);

}  // namespace quor
