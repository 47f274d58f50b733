#pragma once

// What the shell is built from: the program's application context in the shell's terms.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/image.hpp"

namespace quor::shell {

class CommandAuthority;

// The URL scheme of the application's own assets.
inline constexpr std::string_view k_local_scheme = "quor";
// The origin under which the shell serves the application's own assets; pages of this origin are
// the "local" pages of the capabilities.
inline constexpr std::string_view k_local_origin = "quor://localhost";

// The URL of an app path ("index.html", "/index.html") under the local origin.
inline std::string local_url(std::string_view app_path) {
    std::string url(k_local_origin);
    if (app_path.empty() || app_path.front() != '/') url += '/';
    url += app_path;
    return url;
}

// Documents served under the application's own origin (windows whose start is an app path).
struct AssetTable {
    std::map<std::string, std::string_view, std::less<>> entries;  // path ("/x.js") -> bytes
    std::vector<std::string> script_hashes;  // content-security hashes for every page
};

// A tray icon the shell creates by itself at start, before the set-up hook runs.
struct TrayIconEntry {
    std::string id;
    Image icon;
};

struct Context {
    std::string product_name;
    std::string identifier;  // names the per-application data folder
    std::string version;
    // The shell's global page API (window.quorShell) in every page.
    bool with_global_page_api = true;
    std::optional<TrayIconEntry> tray_icon;
    std::optional<Image> default_window_icon;
    // The embedded resource path of the executable's own icon (the bundle's first icon); empty
    // when the application names none.
    std::string executable_icon_path;
    AssetTable assets;
    // Manifests and compiled capabilities; every command call is checked against it.
    std::shared_ptr<CommandAuthority> authority;
    // Scripts of the global page API, added at document start of every page, before the page
    // scripts of the window options.
    std::vector<std::string_view> page_api_scripts;
};

}  // namespace quor::shell
