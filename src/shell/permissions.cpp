/*
 * Builds the permission manifests that commands are checked against, and the name each command
 * carries on the command path. Every command gets an "allow-" and a "deny-" permission, whose
 * identifier writes "_" as "-". When a namespace has a default set, it lists some of those
 * "allow-" permissions. shell_manifests() fills in one manifest per namespace, and command_key()
 * joins a namespace and a command into the command-path name.
 */
#include "shell/permissions.hpp"

#include <algorithm>
#include <initializer_list>

namespace quor::shell {

namespace {

// For example, "start_dragging" becomes "start-dragging". The allow and deny lists still hold the
// command with its underscores.
std::string dashed(std::string_view command) {
    std::string text(command);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

// One "allow-" and one "deny-" permission per command.
PermissionManifest allow_and_deny(std::span<const std::string_view> commands) {
    PermissionManifest manifest;
    for (auto command : commands) {
        const auto allow = "allow-" + dashed(command);
        const auto deny = "deny-" + dashed(command);
        // emplace() never replaces an existing key, so a command listed twice adds nothing new.
        // The allow permission lists the command only as allowed, and the deny permission only as
        // denied.
        manifest.permissions.emplace(allow, Permission{allow, {std::string(command)}, {}});
        manifest.permissions.emplace(deny, Permission{deny, {}, {std::string(command)}});
    }
    return manifest;
}

// allow_and_deny with a default set of the "allow-" permissions of `defaults`.
PermissionManifest command_manifest(
    std::initializer_list<std::string_view> commands,
    std::optional<std::initializer_list<std::string_view>> defaults) {
    auto manifest = allow_and_deny({commands.begin(), commands.size()});
    // An absent `defaults` leaves default_set empty, meaning the namespace has no default set at
    // all. An empty list instead gives a default set that exists but allows nothing.
    if (defaults) {
        // The set is created before the loop, so even an empty `defaults` list makes it present.
        manifest.default_set.emplace();
        for (auto command : *defaults) manifest.default_set->push_back("allow-" + dashed(command));
    }
    return manifest;
}

}  // namespace

PermissionManifest make_app_manifest(std::span<const std::string_view> commands) {
    return allow_and_deny(commands);
}

PermissionManifests shell_manifests() {
    PermissionManifests manifests;

    PermissionManifest core;
    // The core manifest has no permissions of its own. Its default set only names the default sets
    // of the three core namespaces, so "core:default" refers to all three.
    core.default_set = {"core:path:default", "core:webview:default", "core:window:default"};
    manifests.emplace("core", std::move(core));

    const std::initializer_list<std::string_view> path_commands = {
        "resolve_directory", "resolve", "normalize", "join",
        "dirname",           "extname", "basename",  "is_absolute"};
    // Every path command is also a default, so "core:path:default" allows all eight.
    manifests.emplace("core:path", command_manifest(path_commands, path_commands));

    // The typed empty list gives core:webview a default set that exists but allows nothing, so
    // devtools and print each need their own allow- permission.
    manifests.emplace("core:webview", command_manifest({"internal_toggle_devtools", "print"},
                                                       std::initializer_list<std::string_view>{}));

    // The window default set holds only the five queries. Any command that changes the window
    // needs its own allow- permission.
    manifests.emplace(
        "core:window",
        command_manifest(
            {"close", "start_dragging", "toggle_maximize", "is_fullscreen", "set_fullscreen",
             "set_resizable", "maximize", "unmaximize", "is_maximized", "minimize", "unminimize",
             "is_minimized", "show", "hide", "is_visible", "set_focus", "set_title", "theme"},
            {{"is_fullscreen", "is_maximized", "is_minimized", "is_visible", "theme"}}));

    const std::initializer_list<std::string_view> notification_commands = {"is_permission_granted",
                                                                           "request_permission",
                                                                           "notify",
                                                                           "register_action_types",
                                                                           "register_listener",
                                                                           "cancel",
                                                                           "get_pending",
                                                                           "remove_active",
                                                                           "get_active",
                                                                           "check_permissions",
                                                                           "show",
                                                                           "batch",
                                                                           "list_channels",
                                                                           "delete_channel",
                                                                           "create_channel",
                                                                           "permission_state"};
    manifests.emplace("notification",
                      command_manifest(notification_commands, notification_commands));

    manifests.emplace("shell", command_manifest({"open"}, {{"open"}}));
    return manifests;
}

// Example: ("core:window", "set_title") loses its "core:" and becomes "plugin:window|set_title";
// ("notification", "notify") becomes "plugin:notification|notify". Commands in the application's
// own manifest keep their bare names.
std::string command_key(std::string_view manifest_namespace, std::string_view command) {
    if (manifest_namespace == k_app_manifest_name) return std::string(command);
    std::string_view plugin = manifest_namespace;
    // Only a leading "core:" (five characters) is removed. Any other namespace is used whole as
    // the plugin name.
    if (plugin.starts_with("core:")) plugin.remove_prefix(5);
    std::string key = "plugin:";
    key += plugin;
    key += '|';
    key += command;
    return key;
}

}  // namespace quor::shell
