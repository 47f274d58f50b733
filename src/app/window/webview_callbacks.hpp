#pragma once

// What every window does directly on its platform web view right after it is built: the password
// autosave setting and the reload of a page whose renderer died (at most twice a minute, so a page
// that crashes its renderer on load cannot loop forever).
//
// Threading: main thread only (these run inside Window::with_webview callbacks and web-view
// events).

#include <chrono>

#include "platform/webview.hpp"
#include "shell/runtime.hpp"

namespace quor {

inline constexpr std::chrono::seconds k_recovery_window{60};
inline constexpr std::size_t k_max_recoveries = 2;

// Sets autosave for every window, also switching it off explicitly; a failure is logged.
void apply_password_autosave(platform::WebView& webview, bool enabled);

// Reloads the page after its render process exited, within the allowance; a failure to register
// is logged.
void watch_renderer_crash(platform::WebView& webview, shell::Runtime& runtime);

// Whether a crash reload may happen at `now`; records it when so. The history is per thread: all
// web-view events arrive on the main thread, so every window shares one allowance.
bool allow_crash_reload(shell::Runtime::Clock::time_point now);

}  // namespace quor
