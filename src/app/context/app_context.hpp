#pragma once

// AppContext: everything the application shell is started from, built once from constants of the
// program (the embedded shell document, icons, the capability document, the page API script) on a
// thread of its own.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/shell_config.hpp"
#include "app/context/semantic_version.hpp"
#include "shell/command_authority.hpp"
#include "shell/context.hpp"
#include "shell/image.hpp"

namespace quor {

// A tray icon the shell makes at start by itself; the set-up hook removes or replaces it.
struct TrayIconConfig {
    std::string id;
    std::string icon_path;
};

inline constexpr std::string_view k_context_tray_id = "quor-tray";

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view crate_name;
};

struct AppContext {
    // The shell document as compiled for this application (bundle resources and installer settings
    // are not carried), with the tray icon entry that only the context has.
    ShellConfig config;
    TrayIconConfig tray_icon_config;
    shell::AssetTable assets;
    std::optional<shell::Image> default_window_icon;
    std::optional<shell::Image> tray_icon;
    PackageInfo package_info;
    // The permission manifests, the compiled "quor-capability" and the application-manifest flag.
    std::shared_ptr<shell::CommandAuthority> authority;
    // Scripts of the shell's global page API, in order.
    std::vector<std::string_view> page_api_scripts;
};

// The asset table of the application's own origin: the files of its front-end folder.
shell::AssetTable embedded_asset_table();

// The body of the context thread. Its only failures are panics on constants (a version that is
// no semantic version, a label pattern that does not compile, an icon that is not embedded),
// thrown as std::runtime_error.
AppContext build_app_context(shell::AssetTable assets, const ShellConfig& shell_config);

// Runs build_app_context on a thread named for it with an 8 MiB stack and joins it at once.
// Returns only with a context: a thread that cannot be started, or a panic inside, ends the process
// with its message on standard error and exit status 101.
AppContext create_app_context(shell::AssetTable assets, const ShellConfig& shell_config);

// What the shell needs of the context, handed over when it is built.
shell::Context to_shell_context(AppContext context);

}  // namespace quor
