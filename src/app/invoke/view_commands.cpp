/*
 * Turns page commands into calls on shell windows: zoom scales a percentage into a clamped factor,
 * the theme mode goes to every open window with failures ignored, navigation reloads or steps the
 * history, and the title bar colour call does nothing.
 */
#include "app/invoke/view_commands.hpp"

#include "app/window/webview_hooks.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quor::invoke {

Result<void> set_zoom(shell::Window& window, double percent) {
    // For example 150 percent gives 1.5; 20 gives 0.2, raised to 0.3; 250 gives 2.5, lowered to
    // 2.0.
    double factor = percent / 100.0;
    if (factor < k_min_zoom_factor) factor = k_min_zoom_factor;
    if (factor > k_max_zoom_factor) factor = k_max_zoom_factor;
    if (auto zoomed = window.set_zoom(factor); !zoomed) {
        return unexpected(fmt::format("Failed to set zoom: {}", zoomed.error()));
    }
    return {};
}

void update_theme_mode(shell::App& app, std::string_view mode) {
    const auto theme = mode == "dark" ? shell::Theme::dark : shell::Theme::light;
    for (const auto& [label, window] : app.windows()) {
        (void)window->set_theme(theme);
    }
}

Result<void> webview_navigate(shell::Window& window, std::string_view action) {
    if (action == "reload") {
        if (auto reloaded = window.reload(); !reloaded) {
            log_line("Failed to reload webview: {}", reloaded.error());
        }
        return {};
    }
    if (action == "back" || action == "forward") {
        step_history(window, action == "back");
        return {};
    }
    return unexpected(
        fmt::format("Unknown webview_navigate action '{}' (expected reload|back|forward)", action));
}

void set_title_bar_color(shell::Window& /*window*/, std::uint8_t /*red*/, std::uint8_t /*green*/,
                         std::uint8_t /*blue*/) {}

}  // namespace quor::invoke
