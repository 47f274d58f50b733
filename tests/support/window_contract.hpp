#pragma once

// What a window does while it is open and once it is gone (shell/window.hpp), as tables of cases
// that run against every backend: the fake in the unit tier
// (tests/unit/shell/window_contract_test.cpp) and GTK through the backend probe in the end-to-end
// tier (probe_contract, tests/e2e/backend.test.mjs), so that the fake cannot drift from the real
// thing.

#include "shell/image.hpp"
#include "shell/window.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quor::contract {

struct GoneWindowCase {
    const char* name;
    // The operation's error, or none when it succeeded.
    std::optional<std::string> (*run)(shell::Window& window);
};

template <class T>
std::optional<std::string> error_of(const Result<T>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// Every operation of a window, requests and queries alike.
inline const std::vector<GoneWindowCase>& gone_window_cases() {
    using W = shell::Window;
    static const std::vector<GoneWindowCase> cases = {
        {"show", [](W& w) { return error_of(w.show()); }},
        {"hide", [](W& w) { return error_of(w.hide()); }},
        {"minimize", [](W& w) { return error_of(w.minimize()); }},
        {"unminimize", [](W& w) { return error_of(w.unminimize()); }},
        {"set_focus", [](W& w) { return error_of(w.set_focus()); }},
        {"maximize", [](W& w) { return error_of(w.maximize()); }},
        {"unmaximize", [](W& w) { return error_of(w.unmaximize()); }},
        {"set_fullscreen", [](W& w) { return error_of(w.set_fullscreen(true)); }},
        {"start_dragging", [](W& w) { return error_of(w.start_dragging()); }},
        {"theme", [](W& w) { return error_of(w.theme()); }},
        {"set_icon",
         [](W& w) {
             return error_of(w.set_icon(shell::Image(1, 1, {0, 0, 0, 255})));
         }},
        {"set_badge_count", [](W& w) { return error_of(w.set_badge_count(3)); }},
        {"native_handle", [](W& w) { return error_of(w.native_handle()); }},
        {"set_resizable", [](W& w) { return error_of(w.set_resizable(false)); }},
        {"set_title", [](W& w) { return error_of(w.set_title("gone")); }},
        {"set_zoom", [](W& w) { return error_of(w.set_zoom(1.5)); }},
        {"set_theme", [](W& w) { return error_of(w.set_theme(std::nullopt)); }},
        {"reload", [](W& w) { return error_of(w.reload()); }},
        {"eval", [](W& w) { return error_of(w.eval("1")); }},
        {"request_close", [](W& w) { return error_of(w.request_close()); }},
        {"with_webview", [](W& w) { return error_of(w.with_webview([](platform::WebView&) {})); }},
        {"is_visible", [](W& w) { return error_of(w.is_visible()); }},
        {"is_minimized", [](W& w) { return error_of(w.is_minimized()); }},
        {"is_maximized", [](W& w) { return error_of(w.is_maximized()); }},
        {"is_fullscreen", [](W& w) { return error_of(w.is_fullscreen()); }},
        {"url", [](W& w) { return error_of(w.url()); }},
        {"cookies_for_url", [](W& w) { return error_of(w.cookies_for_url("https://a.test/")); }},
    };
    return cases;
}

// The cases where `window`, which is gone, broke the contract: "name: what happened" each.
inline std::vector<std::string> gone_window_violations(shell::Window& window) {
    std::vector<std::string> violations;
    for (const auto& c : gone_window_cases()) {
        const auto error = c.run(window);
        if (error == shell::k_window_closed) continue;
        violations.push_back(std::string(c.name) + ": " +
                             (error ? "failed with \"" + *error + "\"" : "succeeded"));
    }
    return violations;
}

// What a live window answers right after a request, whatever the window manager has done with it
// yet: a caller that asks twice ("maximise unless maximised") must not act on a stale state. In
// order: each case changes the state the one before left, and the last leaves the window shown
// and in its normal state, as the first found it.
struct LiveWindowCase {
    const char* name;
    Result<void> (*request)(shell::Window& window);
    Result<bool> (*query)(shell::Window& window);
    bool answer;
};

inline const std::vector<LiveWindowCase>& live_window_cases() {
    using W = shell::Window;
    static const std::vector<LiveWindowCase> cases = {
        {"hidden then not visible", [](W& w) { return w.hide(); },
         [](W& w) { return w.is_visible(); }, false},
        {"shown then visible", [](W& w) { return w.show(); }, [](W& w) { return w.is_visible(); },
         true},
        {"maximised then maximised", [](W& w) { return w.maximize(); },
         [](W& w) { return w.is_maximized(); }, true},
        {"unmaximised then not maximised", [](W& w) { return w.unmaximize(); },
         [](W& w) { return w.is_maximized(); }, false},
        {"full screen then full screen", [](W& w) { return w.set_fullscreen(true); },
         [](W& w) { return w.is_fullscreen(); }, true},
        {"out of full screen then not full screen", [](W& w) { return w.set_fullscreen(false); },
         [](W& w) { return w.is_fullscreen(); }, false},
    };
    return cases;
}

// The cases where `window`, which is open and shown, broke the contract.
inline std::vector<std::string> live_window_violations(shell::Window& window) {
    std::vector<std::string> violations;
    for (const auto& c : live_window_cases()) {
        if (auto asked = c.request(window); !asked) {
            violations.push_back(std::string(c.name) + ": the request failed with \"" +
                                 asked.error() + "\"");
            continue;
        }
        const auto answer = c.query(window);
        if (answer && *answer == c.answer) continue;
        violations.push_back(std::string(c.name) + ": " +
                             (answer ? (*answer ? "answered true" : "answered false")
                                     : "failed with \"" + answer.error() + "\""));
    }
    return violations;
}

}  // namespace quor::contract
