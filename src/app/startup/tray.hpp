#pragma once

// The tray icon with its menu (new window, hide, show, quit) in the user's UI language; a left
// click on the icon shows or hides the application.
//
// Threading: build_tray runs in the set-up hook; both handlers run on the main thread.

#include <memory>
#include <string>

#include "app/config/quor_config.hpp"
#include "app/window/visibility_state.hpp"
#include "platform/ui_language.hpp"
#include "shell/app.hpp"

namespace quor {

inline constexpr const char* k_context_tray_id = "quor-tray";

struct TrayLabels {
    std::string new_window;
    std::string hide;
    std::string show;
    std::string quit;
};

TrayLabels tray_labels_for_ui_language(platform::LanguageId language);

// The window-state plugin's flags for the save before quitting: size, position, maximized,
// visible and decorations, plus full screen when the first window starts full screen.
std::uint32_t window_state_save_flags(bool fullscreen);

Result<void> build_tray(shell::App& app, const QuorConfig& config, bool multi_window,
                        bool fullscreen, std::shared_ptr<WindowVisibilityState> visibility);

}  // namespace quor
