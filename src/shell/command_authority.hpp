#pragma once

// The command check: the one boundary between the pages of a web view and native code. A call is
// allowed when a capability, compiled in or added at run time, has an entry for the command whose
// context matches the calling document (local: the application's own origin; remote: one of its
// URL patterns matches the document's origin) and one of whose label patterns matches the calling
// web view's label; and no deny entry matches the same way. One more call passes without a grant:
// closing the caller's own window while its user is acting on the page (a key press or a click),
// so a window stays closable by its user whatever document it shows (a sandboxed page has an
// opaque origin that no capability matches); a deny entry still refuses it. Everything else is
// refused with "Command {} not allowed by ACL".
//
// Threading: thread-safe. Capabilities added at run time apply to every later check.

#include "util/result.hpp"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/capability.hpp"
#include "shell/glob_pattern.hpp"
#include "shell/permissions.hpp"
#include "shell/url_pattern.hpp"

namespace quor::shell {

// One grant (or denial) of one command, as compiled from one permission of a capability.
struct CommandEntry {
    bool local = true;                     // pages of the application's own origin
    std::vector<RemoteUrlPattern> remote;  // pages of these origins
    std::vector<GlobPattern> webviews;
    std::vector<GlobPattern> windows;
};

// Command name -> entries, in command-name order. A command that two permissions of the document
// grant has two identical entries.
struct ResolvedCapabilities {
    std::map<std::string, std::vector<CommandEntry>> allowed;
    std::map<std::string, std::vector<CommandEntry>> denied;
};

// Compiles the capability against the manifests. Fails on a permission reference that names no
// permission or set, a namespace without a default set for ":default", and a label or URL pattern
// that does not compile. A capability for other platforms only adds nothing.
Result<ResolvedCapabilities> resolve_capability(const CapabilityDocument& capability,
                                                const PermissionManifests& manifests);

// Who is calling: the web view's label and the calling document's serialised origin, and whether
// the document had the user's transient activation when it called (as the engine reports it, out
// of the page's reach).
struct Caller {
    std::string label;
    std::string origin;
    bool user_activation = false;
};

// Closes the calling document's own window; see CommandAuthority.
inline constexpr std::string_view k_close_own_window_command = "plugin:window|close";

std::string not_allowed_message(std::string_view command);
std::string not_found_message(std::string_view command);

class CommandAuthority {
  public:
    // `has_app_manifest`: the application declares its own manifest, so its own commands are
    // checked like plugin commands; otherwise they pass unchecked.
    CommandAuthority(PermissionManifests manifests, ResolvedCapabilities resolved,
                     bool has_app_manifest);

    // Ok, or the refusal text "Command {} not allowed by ACL".
    Result<void> check(std::string_view command, const Caller& caller) const;

    // The origins whose documents, in the web view labelled `label`, may call `command`: those
    // its grants name (the application's own origin for a grant to local pages) that the check
    // allows. None when the application's own commands pass unchecked: "any origin" names none.
    std::vector<std::string> origins_allowed(std::string_view command,
                                             const std::string& label) const;

    // Resolves the capability against the manifests and adds its entries.
    Result<void> add_capability(const CapabilityDocument& capability);

    const PermissionManifests& manifests() const { return m_manifests; }
    ResolvedCapabilities resolved() const;
    bool has_app_manifest() const { return m_has_app_manifest; }

  private:
    const PermissionManifests m_manifests;
    const bool m_has_app_manifest;
    mutable std::mutex m_mutex;
    ResolvedCapabilities m_resolved;
};

}  // namespace quor::shell
