#pragma once

// The desktop services that this backend does not provide yet (tray, notifications, global
// shortcut, window state, opener, shell open). Each says so as an error when used, so callers log
// and skip the feature; none of them stops the application from starting.
//
// Threading: any thread; they hold no state.

#include "shell/plugins.hpp"

namespace quor::shell::gtk {

inline constexpr const char* k_not_supported_yet = "not supported yet on this platform";

class UnsupportedWindowStatePlugin final : public WindowStatePlugin {
public:
    Result<void> save_window_state(std::uint32_t flags) override;
};

class UnsupportedNotificationPlugin final : public NotificationPlugin {
public:
    Result<void> show(const Notification& notification) override;
};

class UnsupportedOpenerPlugin final : public OpenerPlugin {
public:
    Result<void> reveal_item_in_dir(const std::filesystem::path& path) override;
};

class UnsupportedShellOpenPlugin final : public ShellOpenPlugin {
public:
    Result<void> open(const std::string& url) override;
};

class UnsupportedGlobalShortcutPlugin final : public GlobalShortcutPlugin {
public:
    Result<void> register_shortcut(const Shortcut& shortcut) override;
};

}  // namespace quor::shell::gtk
