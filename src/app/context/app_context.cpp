/*
 * Builds the AppContext the shell starts from, out of embedded resources, the shell configuration
 * and fixed package texts, and converts it into a shell::Context. create_app_context runs
 * build_app_context on a thread of its own; panics raised there as std::runtime_error are caught
 * on that thread and become a message on standard error and exit status 101 through stop.
 * to_shell_context then moves the assets, authority, icons and scripts out of the context, which
 * it takes by value.
 */
#include "app/context/app_context.hpp"

#include "app/context/command_permissions.hpp"
#include "util/embedded_resources.hpp"
#include "util/sized_thread.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quor {

namespace {

// Eight mebibytes, the size named in the failure message of create_app_context.
constexpr std::size_t k_context_stack_size = std::size_t{8} * 1024 * 1024;
// At most 15 characters: the kernel's limit for thread names.
constexpr const char* k_context_thread_name = "gen-app-context";

constexpr std::string_view k_tray_icon_path = "png/fennot_512.png";
constexpr std::string_view k_package_authors = "The Quor developers";
constexpr std::string_view k_package_description =
    "\xF0\x9F\x96\xA5 Turns a web site into a desktop app.";
constexpr std::string_view k_crate_name = "quor";
// The content-security hash of dist/cli.js, the one asset.
constexpr std::string_view k_asset_script_hash =
    "'sha256-7skkAXvLQ9Q449BOTR/QwyClvmKcRXKXWMq3Sy2BbkI='";

// Throws instead of ending the process so create_app_context can catch the message on the context
// thread and report it before exiting.
[[noreturn]] void panic(const std::string& message) {
    throw std::runtime_error(message);
}

// Panics when the path is not embedded or its bytes do not decode, so any image returned is a
// decoded one.
shell::Image embedded_image(std::string_view path) {
    auto bytes = embedded::resource(path);
    if (!bytes) panic(fmt::format("the icon {} is not embedded", path));
    auto image = shell::decode_image(*bytes);
    if (!image) panic(fmt::format("the icon {} does not decode: {}", path, image.error()));
    return *image;
}

[[noreturn]] void stop(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
    // The configuration cannot be used: the program ends here, from whichever thread found it.
    std::exit(101);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace

shell::AssetTable embedded_asset_table() {
    shell::AssetTable table;
    // A missing script only leaves the table without a /cli.js entry; its hash is still added to
    // script_hashes.
    if (auto script = embedded::resource("dist/cli.js")) table.entries.emplace("/cli.js", *script);
    table.script_hashes.emplace_back(k_asset_script_hash);
    return table;
}

AppContext build_app_context(shell::AssetTable assets, const ShellConfig& shell_config) {
    AppContext context;
    // 1. The configuration texts, without what only packaging reads.
    context.config = shell_config;
    // Bundle resources and installer settings are dropped from the copy only; the caller's
    // shell_config keeps them.
    context.config.bundle.resources.clear();
    context.config.bundle.windows = {};
    context.tray_icon_config =
        TrayIconConfig{std::string(k_context_tray_id), std::string(k_tray_icon_path)};
    // 2. The asset table.
    context.assets = std::move(assets);
    // 3. The package name and version.
    context.package_info.name = shell_config.product_name.value_or(std::string(k_crate_name));
    // A version text that is not a semantic version, such as "1.0", ends context creation by
    // panic.
    auto version = SemanticVersion::parse(shell_config.version);
    if (!version) panic(version.error());
    context.package_info.version = std::move(*version);
    // 4. The command-permission authority; its label patterns compile as it is made.
    auto authority = make_command_authority();
    if (!authority) panic(authority.error());
    context.authority = std::move(*authority);
    // 5. Icons, package texts and the page API scripts.
    if (!shell_config.bundle.icon.empty())
        context.default_window_icon = embedded_image(shell_config.bundle.icon.front());
    context.package_info.authors = k_package_authors;
    context.package_info.description = k_package_description;
    context.package_info.crate_name = k_crate_name;
    if (auto api = embedded::resource("src/shell/scripts/page_api.js"))
        context.page_api_scripts.push_back(*api);
    else
        panic("the page API script is not embedded");
    context.tray_icon = embedded_image(k_tray_icon_path);
    return context;
}

AppContext create_app_context(shell::AssetTable assets, const ShellConfig& shell_config) {
    std::optional<AppContext> context;
    std::string panic_message;
    // Everything is captured by reference, which holds only because the thread is joined before
    // run_on_sized_thread returns.
    auto started = run_on_sized_thread(k_context_thread_name, k_context_stack_size, [&] {
        try {
            context = build_app_context(std::move(assets), shell_config);
        } catch (const std::exception& error) {
            panic_message = error.what();
        } catch (...) {
            panic_message = "unknown panic";
        }
    });
    if (!started) {
        stop(fmt::format("unable to create thread with 8MiB stack: {}", started.error()));
    }
    // An empty context after a started thread means the build threw; the panic text is written
    // first, then the fixed line through stop.
    if (!context) {
        std::fputs(
            fmt::format("thread '{}' panicked: {}\n", k_context_thread_name, panic_message).c_str(),
            stderr);
        stop("[Quor] The generated application context panicked during creation");
    }
    return std::move(*context);
}

shell::Context to_shell_context(AppContext context) {
    shell::Context shell_context;
    // A missing product name becomes an empty string here.
    shell_context.product_name = context.config.product_name.value_or("");
    shell_context.identifier = context.config.identifier;
    shell_context.version = context.config.version;
    shell_context.with_global_page_api = context.config.app.global_page_api;
    if (context.tray_icon) {
        shell_context.tray_icon =
            shell::TrayIconEntry{context.tray_icon_config.id, *context.tray_icon};
    }
    shell_context.default_window_icon = std::move(context.default_window_icon);
    if (!context.config.bundle.icon.empty()) {
        shell_context.executable_icon_path = context.config.bundle.icon.front();
    }
    shell_context.assets = std::move(context.assets);
    shell_context.authority = std::move(context.authority);
    shell_context.page_api_scripts = std::move(context.page_api_scripts);
    return shell_context;
}

}  // namespace quor
