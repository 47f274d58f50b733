#pragma once

// The configured system-wide shortcut that shows or hides the whole application. Nothing here can
// stop the application: every failure is logged and it runs on without a shortcut.
//
// Threading: registration runs in the set-up hook; the handler may be called on the main thread
// or on a thread of the shortcut plugin, and holds its lock through the toggle.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "app/window/visibility_state.hpp"
#include "shell/app.hpp"
#include "shell/shortcut.hpp"

namespace quor {

inline constexpr std::chrono::milliseconds k_activation_shortcut_debounce{300};

struct ActivationShortcutState {
    std::mutex mutex;
    shell::Runtime::Clock::time_point last_trigger;  // guarded by mutex
    std::shared_ptr<WindowVisibilityState> visibility;
    shell::Shortcut shortcut;
};

void register_activation_shortcut(shell::App& app, const std::string& text,
                                  std::shared_ptr<WindowVisibilityState> visibility);

// A press of the registered shortcut toggles the application, unless it comes within the
// debounce of the last accepted one (key repeat) or of the registration.
void handle_activation_shortcut(ActivationShortcutState& state, shell::App& app,
                                const shell::Shortcut& shortcut, shell::ShortcutState key_state);

}  // namespace quor
