/*
 * Assembles the command-permission authority: the embedded capability text is read, the shell's
 * manifests plus the application's own manifest of k_app_commands are collected, and the
 * capability is resolved against them.
 */
#include "app/context/command_permissions.hpp"

#include "util/embedded_resources.hpp"

namespace quor {

std::string_view capability_template() {
    // A capability file that is not embedded yields an empty text.
    return embedded::resource("capabilities/capability.json").value_or("");
}

shell::PermissionManifests permission_manifests() {
    auto manifests = shell::shell_manifests();
    manifests.emplace(shell::k_app_manifest_name, shell::make_app_manifest(k_app_commands));
    return manifests;
}

Result<std::shared_ptr<shell::CommandAuthority>> make_command_authority() {
    QUOR_TRY(capability, shell::read_capability(capability_template()));
    auto manifests = permission_manifests();
    QUOR_TRY(resolved, shell::resolve_capability(*capability, manifests));
    // The application declares its own manifest, so its commands are checked too.
    return std::make_shared<shell::CommandAuthority>(std::move(manifests), std::move(*resolved),
                                                     true);
}

}  // namespace quor
