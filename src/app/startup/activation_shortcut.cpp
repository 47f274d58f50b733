/*
 * Parses the configured shortcut text and builds a shared state holding the shortcut, the
 * visibility state and the registration time. Then it installs a global shortcut plugin whose
 * handler uses that state, and binds the shortcut. The handler debounces presses against the last
 * trigger under the state's mutex and toggles application visibility for a matching press.
 */
#include "app/startup/activation_shortcut.hpp"

#include "app/window/visibility.hpp"
#include "util/log.hpp"

namespace quor {

void register_activation_shortcut(shell::App& app, const std::string& text,
                                  std::shared_ptr<WindowVisibilityState> visibility) {
    auto shortcut = shell::parse_shortcut(text);
    if (!shortcut) {
        log_line("Invalid activation shortcut '{}': {}", text, shortcut.error());
        return;
    }
    auto state = std::make_shared<ActivationShortcutState>();
    state->last_trigger = app.runtime().now();
    state->visibility = std::move(visibility);
    state->shortcut = *shortcut;
    auto plugin =
        app.add_global_shortcut_plugin([state](shell::App& owner, const shell::Shortcut& reported,
                                               shell::ShortcutState key_state) {
            handle_activation_shortcut(*state, owner, reported, key_state);
        });
    if (!plugin) {
        log_line("Failed to register global shortcut plugin '{}': {}; continuing without it.", text,
                 plugin.error());
        return;
    }
    if (auto bound = (*plugin)->register_shortcut(*shortcut); !bound) {
        log_line("Failed to bind global shortcut '{}': {}", text, bound.error());
    }
}

void handle_activation_shortcut(ActivationShortcutState& state, shell::App& app,
                                const shell::Shortcut& shortcut, shell::ShortcutState key_state) {
    // Only the press acts: with releases counted too, holding the keys a little longer would
    // toggle the application twice, back to where it was.
    if (key_state != shell::ShortcutState::pressed) return;
    std::lock_guard lock(state.mutex);
    const auto now = app.runtime().now();
    // A clock reading earlier than the last trigger counts as no time passed, so the press is
    // dropped instead of producing a negative duration.
    const auto passed = now > state.last_trigger ? now - state.last_trigger
                                                 : shell::Runtime::Clock::duration::zero();
    if (passed < k_activation_shortcut_debounce) return;
    // The time is stored before the shortcut is compared, so a press of any shortcut resets the
    // debounce; with presses at 0 ms and 250 ms the second is dropped and the stored time stays at
    // 0, and a third at 320 ms acts.
    state.last_trigger = now;
    if (shortcut != state.shortcut) return;
    state.visibility->visibility_settled.store(true);
    toggle_app_visibility(app);
}

}  // namespace quor
