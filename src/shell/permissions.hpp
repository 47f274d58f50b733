#pragma once

// Permission manifests: what each permission of a namespace allows and denies, and the named sets
// of permissions that capabilities refer to.
//
// A capability refers to a permission as "id" (the application's own manifest "__app-acl__"),
// "ns:id" or "ns:default" (the default set of the namespace `ns`; the namespace is the text before
// the last colon). Commands of a namespace are named "plugin:<plugin>|<command>" on the command
// path, where the plugin of "core:window" is "window" and that of "notification" is "notification";
// the application's own commands keep their bare names.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::shell {

inline constexpr std::string_view k_app_manifest_name = "__app-acl__";

struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
};

struct PermissionSet {
    std::string identifier;
    std::vector<std::string> permissions;  // "id" of the same namespace, or "ns:id"
};

struct PermissionManifest {
    std::map<std::string, Permission> permissions;
    std::optional<std::vector<std::string>> default_set;
    std::map<std::string, PermissionSet> sets;
};

// By namespace, in key order.
using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

// The application's own manifest: for each command an "allow-" and a "deny-" permission whose
// identifier is the command name with every "_" written "-"; no sets, no default set.
PermissionManifest make_app_manifest(std::span<const std::string_view> commands);

// The manifests of this shell's core namespaces and plugins, for the commands the shell routes
// (window, web view, path, notification, shell open). "core:default" holds the core namespaces'
// default sets.
PermissionManifests shell_manifests();

// The name of a namespace's command on the command path.
std::string command_key(std::string_view manifest_namespace, std::string_view command);

}  // namespace quor::shell
