/*
 * Backs each desktop service this backend lacks with a method that ignores its arguments and
 * returns an error built by one shared helper.
 */
#include "shell/gtk/unsupported_services.hpp"

#include <fmt/format.h>

namespace quor::shell::gtk {

namespace {

// The message joins the feature's description with the common suffix: "A global shortcut" becomes
// "A global shortcut is not supported yet on this platform".
Result<void> not_supported(std::string_view what) {
    return unexpected(fmt::format("{} is {}", what, k_not_supported_yet));
}

}  // namespace

Result<void> UnsupportedWindowStatePlugin::save_window_state(std::uint32_t) {
    return not_supported("Saving the window state");
}

Result<void> UnsupportedNotificationPlugin::show(const Notification&) {
    return not_supported("Showing a notification");
}

Result<void> UnsupportedOpenerPlugin::reveal_item_in_dir(const std::filesystem::path&) {
    return not_supported("Showing a file in its folder");
}

Result<void> UnsupportedShellOpenPlugin::open(const std::string&) {
    return not_supported("Opening an address with the system's handler");
}

Result<void> UnsupportedGlobalShortcutPlugin::register_shortcut(const Shortcut&) {
    return not_supported("A global shortcut");
}

}  // namespace quor::shell::gtk
