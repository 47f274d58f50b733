/*
 * Builds the tray from the configuration: labels in the user's UI language, a menu with the
 * new-window entry only when multi_window is on, and an icon from the configured file or the
 * default window icon. The visibility state and the full-screen flag are packed once into a
 * shared, read-only TrayCaptures object. Both the menu handler and the icon handler hold that
 * object for as long as the tray keeps them. Each handler marks the visibility as settled before
 * it hides, shows or toggles the windows.
 */
#include "app/startup/tray.hpp"

#include <fstream>
#include <iterator>
#include <optional>

#include "app/invoke/application_commands.hpp"
#include "app/window/new_windows.hpp"
#include "app/window/visibility.hpp"
#include "util/log.hpp"

namespace quor {

namespace {

// One immutable copy shared by the menu and icon callbacks, which may outlive build_tray.
struct TrayCaptures {
    std::shared_ptr<WindowVisibilityState> visibility;
    bool fullscreen = false;
};

void handle_tray_menu_event(const TrayCaptures& captures, shell::App& app,
                            const shell::MenuEvent& event) {
    // Ids that match no item are ignored.
    if (event.id == "tray_new_window") {
        open_new_window(app);
    } else if (event.id == "hide_app") {
        // Marked as settled before hiding, and likewise before showing.
        captures.visibility->visibility_settled.store(true);
        hide_all_windows(app);
    } else if (event.id == "show_app") {
        captures.visibility->visibility_settled.store(true);
        show_all_windows(app);
    } else if (event.id == "quit") {
        // With fullscreen false the save flags are 31; with true they are 63.
        invoke::quit_when_pages_agree(app, window_state_save_flags(captures.fullscreen));
    }
}

void handle_tray_icon_event(const TrayCaptures& captures, shell::App& app,
                            const shell::TrayIconEvent& event) {
    // Only the release of a left click toggles: the press, a right or middle click and any other
    // icon event do nothing.
    if (event.kind != shell::TrayIconEventKind::click || event.button != shell::MouseButton::left ||
        event.button_state != shell::MouseButtonState::up) {
        return;
    }
    captures.visibility->visibility_settled.store(true);
    toggle_app_visibility(app);
}

// The configured image, else the application's default window icon; an unreadable file falls
// back silently.
std::optional<shell::Image> tray_icon(shell::App& app, const std::string& path) {
    // An empty path skips the file and uses the default icon; so do a file that cannot be opened
    // and bytes that do not decode as an image.
    if (!path.empty()) {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::string bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
            if (auto image = shell::decode_image(bytes)) return *image;
        }
    }
    return app.default_window_icon();
}

}  // namespace

TrayLabels tray_labels_for_ui_language(platform::LanguageId language) {
    // Built once, on the first call; the row is picked by text_language of the given UI language.
    static const platform::Translations<TrayLabels> labels{
        {"New Window", "Hide", "Show", "Quit"},
        {"新建窗口", "隐藏", "显示", "退出"},
        {"新增視窗", "隱藏", "顯示", "結束"},
    };
    return labels.in(platform::text_language(language));
}

std::uint32_t window_state_save_flags(bool fullscreen) {
    // Full screen adds bit 5 to 31: false gives 31, true gives 32 | 31 = 63.
    return (static_cast<std::uint32_t>(fullscreen) << 5) | 31u;
}

Result<void> build_tray(shell::App& app, const QuorConfig& config, bool multi_window,
                        bool fullscreen, std::shared_ptr<WindowVisibilityState> visibility) {
    const TrayLabels labels = tray_labels_for_ui_language(platform::user_default_ui_language());
    const shell::MenuItem new_window{"tray_new_window", labels.new_window};
    const shell::MenuItem hide{"hide_app", labels.hide};
    const shell::MenuItem show{"show_app", labels.show};
    const shell::MenuItem quit{"quit", labels.quit};

    shell::TrayOptions options;
    if (multi_window) options.menu.push_back(new_window);
    // Menu order: New Window (multi-window only), then Hide, Show, Quit.
    options.menu.insert(options.menu.end(), {hide, show, quit});

    (void)app.remove_tray(k_context_tray_id);

    auto captures =
        std::make_shared<const TrayCaptures>(TrayCaptures{std::move(visibility), fullscreen});
    options.on_menu_event = [captures](shell::App& owner, const shell::MenuEvent& event) {
        handle_tray_menu_event(*captures, owner, event);
    };
    options.on_icon_event = [captures](shell::App& owner, const shell::TrayIconEvent& event) {
        handle_tray_icon_event(*captures, owner, event);
    };
    options.icon = tray_icon(app, config.system_tray_path);
    // A missing icon is only logged; the tray is still built.
    if (!options.icon) log_line("No tray icon available; tray will build without an icon.");

    // The built tray's value is discarded; only a build error reaches the caller.
    QUOR_TRY(built, app.build_tray(std::move(options)));
    return {};
}

}  // namespace quor
