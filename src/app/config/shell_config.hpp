#pragma once

// The application shell's configuration, read from the embedded shell.conf.json. camelCase keys;
// unlike quor.json, a member this record does not define is refused.

#include "util/result.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct ShellSecurityConfig {
    std::map<std::string, std::string> headers;  // extra response headers of the app's own pages
    std::optional<std::string> csp;              // absent or null: no content-security policy

    bool operator==(const ShellSecurityConfig&) const = default;
};

struct ShellAppConfig {
    bool global_page_api = false;  // every page gets the shell's global page API
    ShellSecurityConfig security;

    bool operator==(const ShellAppConfig&) const = default;
};

struct ShellBuildConfig {
    std::string frontend_dist;  // the folder of the application's own content

    bool operator==(const ShellBuildConfig&) const = default;
};

// Installer settings: carried for packaging, not acted on by the running application.
struct ShellWixConfig {
    std::vector<std::string> language;
    std::string template_path;

    bool operator==(const ShellWixConfig&) const = default;
};

struct ShellBundleWindowsConfig {
    std::string digest_algorithm;
    ShellWixConfig wix;

    bool operator==(const ShellBundleWindowsConfig&) const = default;
};

struct ShellBundleConfig {
    bool active = false;
    std::vector<std::string> targets;
    std::vector<std::string> icon;
    std::vector<std::string> resources;
    ShellBundleWindowsConfig windows;

    bool operator==(const ShellBundleConfig&) const = default;
};

struct ShellConfig {
    std::optional<std::string> product_name;  // window title fallback, web-data folder name
    std::string identifier;                   // required: names the per-application folder
    std::string version;
    ShellAppConfig app;
    ShellBuildConfig build;
    ShellBundleConfig bundle;
    std::optional<std::string> main_binary_name;

    bool operator==(const ShellConfig&) const = default;
};

// Reads shell.conf.json; the error names what is wrong (and where, for malformed JSON).
Result<ShellConfig> load_shell_config(std::string_view text);

}  // namespace quor
