/*
 * Compiles capability documents into per-command grant and deny entries and decides each call
 * against them. resolve_capability skips a capability for other platforms, compiles its label and
 * URL patterns into one CommandEntry, expands each permission reference through the manifests with
 * Resolver, and files a copy of the entry under every command the resulting permissions allow or
 * deny. CommandAuthority holds the merged maps behind one mutex; check tries deny entries before
 * allow entries, and add_capability appends to the same maps.
 */
#include "shell/command_authority.hpp"

#include "shell/context.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quor::shell {

namespace {

// The platform whose capabilities apply in this build.
constexpr std::string_view k_platform = "linux";

// References nest through sets; deeper than this is a cycle.
constexpr int k_max_set_depth = 16;

struct Reference {
    std::string manifest_namespace;
    std::string identifier;
};

// The last colon splits, so "a:b:c" is identifier c of namespace a:b; with no colon the reference
// stays in the namespace it was reached from, such as a set's own manifest.
Reference split_reference(std::string_view reference, std::string_view context_namespace) {
    const auto colon = reference.rfind(':');
    if (colon == std::string_view::npos) {
        return {std::string(context_namespace), std::string(reference)};
    }
    return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

class Resolver {
  public:
    explicit Resolver(const PermissionManifests& manifests) : m_manifests(manifests) {}

    // Every permission the reference stands for, with the namespace it belongs to.
    Result<void> collect(std::string_view reference, std::string_view context_namespace, int depth,
                         std::vector<std::pair<std::string, const Permission*>>& out) const {
        // Each set entered adds one to depth, so a set reaching itself fails here instead of
        // recursing forever; so does any chain nested more than 16 sets deep.
        if (depth > k_max_set_depth) {
            return unexpected(fmt::format("Permission set `{}` refers to itself", reference));
        }
        const auto [ns, id] = split_reference(reference, context_namespace);
        auto manifest = m_manifests.find(ns);
        if (manifest == m_manifests.end()) {
            return unexpected(
                fmt::format("Permission `{}` not found: no manifest `{}`", reference, ns));
        }
        const auto& permissions = manifest->second;
        // default is tested before any permission or set of that name, and its members resolve
        // within this manifest's namespace.
        if (id == "default") {
            if (!permissions.default_set) {
                return unexpected(fmt::format("Permission `{}` not found: `{}` has no default set",
                                              reference, ns));
            }
            return collect_all(*permissions.default_set, ns, depth, out);
        }
        if (auto permission = permissions.permissions.find(id);
            permission != permissions.permissions.end()) {
            out.emplace_back(ns, &permission->second);
            return {};
        }
        // A permission is looked up before a set, so a set sharing a permission's identifier is
        // never reached.
        if (auto set = permissions.sets.find(id); set != permissions.sets.end()) {
            return collect_all(set->second.permissions, ns, depth, out);
        }
        return unexpected(fmt::format("Permission `{}` not found", reference));
    }

  private:
    Result<void> collect_all(const std::vector<std::string>& references, const std::string& ns,
                             int depth,
                             std::vector<std::pair<std::string, const Permission*>>& out) const {
        for (const auto& member : references) {
            // The first failing member ends the expansion, and its error is passed up as is.
            if (auto result = collect(member, ns, depth + 1, out); !result) return result;
        }
        return {};
    }

    const PermissionManifests& m_manifests;
};

template <class Pattern, class Compile>
Result<std::vector<Pattern>> compile_all(const std::vector<std::string>& texts, Compile compile) {
    std::vector<Pattern> patterns;
    for (const auto& text : texts) {
        QUOR_TRY(pattern, compile(text));
        patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

// A local entry matches the exact local origin text; a remote entry needs the origin to have
// parsed and one of its URL patterns to match it.
bool entry_matches(const CommandEntry& entry, const Caller& caller, const Result<Origin>& origin) {
    const bool context_matches = (entry.local && caller.origin == k_local_origin) ||
                                 (origin && std::any_of(entry.remote.begin(), entry.remote.end(),
                                                        [&](const RemoteUrlPattern& pattern) {
                                                            return pattern.matches(*origin);
                                                        }));
    if (!context_matches) return false;
    // When both pattern lists are empty, no web view matches the entry.
    const auto label_matches = [&](const GlobPattern& pattern) {
        return pattern.matches(caller.label);
    };
    // Our windows hold one web view each, named alike, so one label serves both pattern kinds.
    return std::any_of(entry.webviews.begin(), entry.webviews.end(), label_matches) ||
           std::any_of(entry.windows.begin(), entry.windows.end(), label_matches);
}

bool any_matches(const std::map<std::string, std::vector<CommandEntry>>& entries,
                 std::string_view command, const Caller& caller, const Result<Origin>& origin) {
    auto it = entries.find(std::string(command));
    if (it == entries.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const CommandEntry& entry) {
        return entry_matches(entry, caller, origin);
    });
}

}  // namespace

Result<ResolvedCapabilities> resolve_capability(const CapabilityDocument& capability,
                                                const PermissionManifests& manifests) {
    ResolvedCapabilities resolved;
    // A capability for other platforms returns empty maps as success; no platforms list means it
    // applies here.
    if (capability.platforms &&
        std::find(capability.platforms->begin(), capability.platforms->end(), k_platform) ==
            capability.platforms->end()) {
        return resolved;
    }

    // One entry serves every permission of this capability, so a command reached through two
    // permissions gets two copies.
    CommandEntry entry;
    entry.local = capability.local;
    QUOR_TRY(webviews, compile_all<GlobPattern>(capability.webviews, GlobPattern::compile));
    entry.webviews = std::move(*webviews);
    QUOR_TRY(windows, compile_all<GlobPattern>(capability.windows, GlobPattern::compile));
    entry.windows = std::move(*windows);
    QUOR_TRY(remote,
             compile_all<RemoteUrlPattern>(capability.remote_urls, RemoteUrlPattern::parse));
    entry.remote = std::move(*remote);

    Resolver resolver(manifests);
    // Top-level references resolve in the application's manifest namespace, so a bare "allow-x"
    // means its own allow-x.
    for (const auto& reference : capability.permissions) {
        std::vector<std::pair<std::string, const Permission*>> permissions;
        if (auto result = resolver.collect(reference, k_app_manifest_name, 0, permissions);
            !result) {
            return unexpected(result.error());
        }
        for (const auto& [ns, permission] : permissions) {
            for (const auto& command : permission->commands_allow) {
                resolved.allowed[command_key(ns, command)].push_back(entry);
            }
            for (const auto& command : permission->commands_deny) {
                resolved.denied[command_key(ns, command)].push_back(entry);
            }
        }
    }
    return resolved;
}

std::string not_allowed_message(std::string_view command) {
    return fmt::format("Command {} not allowed by ACL", command);
}

std::string not_found_message(std::string_view command) {
    return fmt::format("Command {} not found", command);
}

CommandAuthority::CommandAuthority(PermissionManifests manifests, ResolvedCapabilities resolved,
                                   bool has_app_manifest)
    : m_manifests(std::move(manifests)),
      m_has_app_manifest(has_app_manifest),
      m_resolved(std::move(resolved)) {}

Result<void> CommandAuthority::check(std::string_view command, const Caller& caller) const {
    // Without an application manifest, only commands prefixed "plugin:" are checked; the rest pass
    // with no lookup.
    if (!m_has_app_manifest && !command.starts_with("plugin:")) return {};
    // A failed parse is not an error: it only stops remote entries from matching, while the local
    // origin is still compared as text.
    const auto origin = split_origin(caller.origin);
    std::lock_guard lock(m_mutex);
    // Denials come first, so a matching one refuses even a user's close of its own window.
    if (any_matches(m_resolved.denied, command, caller, origin)) {
        return unexpected(not_allowed_message(command));
    }
    // Example: a sandboxed page with an opaque origin calls plugin:window|close after a click; no
    // grant matches, but with activation and no denial it passes.
    const bool user_closes_own_window =
        command == k_close_own_window_command && caller.user_activation;
    if (user_closes_own_window || any_matches(m_resolved.allowed, command, caller, origin)) {
        return {};
    }
    return unexpected(not_allowed_message(command));
}

std::vector<std::string> CommandAuthority::origins_allowed(std::string_view command,
                                                           const std::string& label) const {
    std::vector<std::string> named;
    {
        // Candidates are gathered under the lock and checked after it is released, since check
        // locks the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        const auto found = m_resolved.allowed.find(std::string(command));
        if (found == m_resolved.allowed.end()) return {};
        for (const auto& entry : found->second) {
            if (entry.local) named.emplace_back(k_local_origin);
            for (const auto& pattern : entry.remote) named.push_back(join_origin(pattern.origin()));
        }
    }
    std::vector<std::string> allowed;
    // Duplicates are skipped, and each candidate is re-checked without user activation, so denials
    // and this web view's label decide; a remote candidate is its pattern's origin joined back to
    // text.
    for (auto& origin : named) {
        if (std::find(allowed.begin(), allowed.end(), origin) != allowed.end()) continue;
        if (check(command, Caller{label, origin, false})) allowed.push_back(std::move(origin));
    }
    return allowed;
}

Result<void> CommandAuthority::add_capability(const CapabilityDocument& capability) {
    // Resolving before taking the lock means a failing capability leaves the maps untouched.
    QUOR_TRY(resolved, resolve_capability(capability, m_manifests));
    std::lock_guard lock(m_mutex);
    // Entries are only appended, so a later capability can add grants and denials but never remove
    // earlier ones.
    for (auto& [command, entries] : resolved->allowed) {
        auto& target = m_resolved.allowed[command];
        target.insert(target.end(), entries.begin(), entries.end());
    }
    for (auto& [command, entries] : resolved->denied) {
        auto& target = m_resolved.denied[command];
        target.insert(target.end(), entries.begin(), entries.end());
    }
    return {};
}

// A copy taken under the lock, so the caller never sees a merge half done.
ResolvedCapabilities CommandAuthority::resolved() const {
    std::lock_guard lock(m_mutex);
    return m_resolved;
}

}  // namespace quor::shell
