#pragma once

// The command-permission authority of the application: its own manifest of the thirteen commands,
// the shell's manifests, and the capability "quor-capability" compiled against them.

#include "util/result.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "shell/command_authority.hpp"

namespace quor {

// The commands pages may call, in name order.
inline constexpr std::array<std::string_view, 13> k_app_commands = {
    "clear_dock_badge",     "close_notification", "download_file",
    "increment_dock_badge", "quit_app",           "reveal_download",
    "send_notification",    "set_dock_badge",     "set_dock_badge_label",
    "set_title_bar_color",  "set_zoom",           "update_theme_mode",
    "webview_navigate",
};

// The text of capabilities/capability.json, as embedded.
std::string_view capability_template();

// The application's manifest "__app-acl__" and the shell's, by namespace.
shell::PermissionManifests permission_manifests();

// The manifests and the compiled "quor-capability"; fails when the document does not read or
// does not resolve.
Result<std::shared_ptr<shell::CommandAuthority>> make_command_authority();

}  // namespace quor
