/*
 * Reads the two startup documents and stops with a status when either fails or defines no window.
 * It then builds the application context, derives the startup flags and one shared visibility
 * state, registers plugins, installs hooks on the builder, builds the app and runs it with the
 * run-event handler. The visibility state is shared by the single-instance, page-load, set-up and
 * window-event handlers. Errors before building go to stderr; a build error goes to the log.
 */
#include "app/startup/run.hpp"

#include "app/context/app_context.hpp"
#include "app/invoke/dispatch.hpp"
#include "app/startup/run_events.hpp"
#include "app/startup/setup_app.hpp"
#include "app/startup/startup_flags.hpp"
#include "app/window/window_hooks.hpp"
#include "util/json_reader.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <memory>

namespace quor {

Result<StartupDocuments> read_startup_documents(std::string_view quor_json,
                                                std::string_view shell_conf_json) {
    // The quor config is read first, so when both documents are bad only its error is reported.
    auto config = load_quor_config(quor_json);
    if (!config) {
        return unexpected(fmt::format("Failed to parse quor config: {}",
                                      json::format_read_error(config.error())));
    }
    auto shell_config = load_shell_config(shell_conf_json);
    if (!shell_config) {
        return unexpected(
            fmt::format("Failed to parse the shell configuration: {}", shell_config.error()));
    }
    // The window check comes after both parses, so a parse error is reported before a missing
    // window list.
    if (config->windows.empty()) {
        return unexpected("quor.json must define at least one window configuration");
    }
    return StartupDocuments{std::move(*config), std::move(*shell_config)};
}

namespace {

// In this order: window state, OAuth redirect listener, HTTP fetch, shell open, notification,
// opener, and single instance unless several instances are allowed.
void register_plugins(shell::Builder& builder, const StartupFlags& flags,
                      const std::shared_ptr<WindowVisibilityState>& visibility) {
    shell::WindowStatePluginSpec window_state;
    window_state.state_flags = window_state_restore_flags(flags.fullscreen);
    builder.plugin(std::move(window_state));
    builder.plugin(shell::OAuthPluginSpec{});
    builder.plugin(shell::HttpPluginSpec{});
    builder.plugin(shell::ShellOpenPluginSpec{});
    builder.plugin(shell::NotificationPluginSpec{});
    builder.plugin(shell::OpenerPluginSpec{});
    // When several instances are allowed no single-instance plugin is added, so second launches
    // never reach handle_second_instance.
    if (!flags.multi_instance) {
        SecondInstanceState state{visibility, flags.multi_window};
        builder.plugin(shell::SingleInstancePluginSpec{
            [state](shell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
                handle_second_instance(state, app, args, cwd);
            }});
    }
}

// In this order: page load, command handler and exit commands, set-up, window event.
void install_hooks(shell::Builder& builder, StartupDocuments documents, const StartupFlags& flags,
                   const std::shared_ptr<WindowVisibilityState>& visibility) {
    builder.on_page_load(
        [state = PageLoadHookState{visibility, flags.start_hidden, flags.restore_last_url}](
            shell::Window& webview, const shell::PageLoadPayload& payload) {
            handle_page_load(state, webview, payload);
        });
    builder.invoke_handler(invoke::dispatch_command);
    builder.exit_commands({invoke::k_quit_app_command});
    SetupState setup{std::move(documents.shell_config),
                     std::move(documents.config),
                     flags.activation_shortcut,
                     visibility,
                     flags.tray_enabled,
                     flags.fullscreen,
                     flags.multi_window,
                     flags.start_hidden};
    // The shell runs the set-up hook once; the state moves into that run.
    builder.setup([setup = std::make_shared<SetupState>(std::move(setup))](shell::App& app) {
        return setup_app(std::move(*setup), app);
    });
    builder.on_window_event(
        [state = WindowEventHookState{visibility, flags.restore_last_url, flags.hide_on_close}](
            shell::Window& window, shell::WindowEvent& event) {
            handle_window_event(state, window, event);
        });
}

}  // namespace

int run(std::string_view quor_json, std::string_view shell_conf_json, shell::Builder& builder) {
    auto documents = read_startup_documents(quor_json, shell_conf_json);
    if (!documents) {
        // The message goes to stderr with a trailing newline and is flushed before the stop status
        // is returned.
        std::string line = documents.error() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return k_startup_stopped_status;
    }
    // Ends the process with 101 itself when the context cannot be made.
    AppContext context = create_app_context(embedded_asset_table(), documents->shell_config);

    // The flags are derived before install_hooks moves the documents away, so documents->config is
    // still whole here.
    const StartupFlags flags = startup_flags(documents->config);
    auto visibility = std::make_shared<WindowVisibilityState>();
    register_plugins(builder, flags, visibility);
    // install_hooks takes the documents by value, so both configurations move into the set-up
    // state.
    install_hooks(builder, std::move(*documents), flags, visibility);

    // The app context is moved into the builder here and is not used again in this function.
    auto built = builder.build(to_shell_context(std::move(context)));
    if (!built) {
        log_line("A fatal error occurred while building the application: {}", built.error());
        return k_build_failed_status;
    }
    // The run's return value becomes the status returned to the caller, with the restore-last-URL
    // flag captured for the run-event handler.
    return (*built)->run(
        [restore = flags.restore_last_url](shell::App& app, const shell::RunEvent& event) {
            handle_run_event(restore, app, event);
        });
}

}  // namespace quor
