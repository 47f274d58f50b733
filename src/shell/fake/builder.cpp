/*
 * Each builder method logs a tag in m_calls before it stores its argument, so the log keeps the
 * order of calls even when a later call replaces a hook. build merges the builder's AppOptions
 * with the Context and creates the App from the stored hooks and plugins. It then returns a
 * BuiltApp that holds this Builder by reference. BuiltApp::run reads the builder's plugins, steps
 * and other-instance flag and writes run events back into it, so the Builder must outlive the
 * BuiltApp.
 */
#include "shell/fake/builder.hpp"

#include "util/log.hpp"

#include <algorithm>
#include <iterator>

namespace quor::shell::fake {

std::string plugin_name(const PluginSpec& spec) {
    // The array is indexed by the variant's alternative index, so this order must follow the order
    // of PluginSpec's alternatives; the static_assert catches only a difference in count, not a
    // reordering.
    static constexpr const char* names[] = {"window-state", "oauth",  "http",           "shell",
                                            "notification", "opener", "single-instance"};
    static_assert(std::size(names) == std::variant_size_v<PluginSpec>);
    return names[spec.index()];
}

void Builder::plugin(PluginSpec spec) {
    m_calls.push_back("plugin:" + plugin_name(spec));
    m_plugins.push_back(std::move(spec));
}

void Builder::on_page_load(PageLoadHook hook) {
    m_calls.emplace_back("hook:page_load");
    m_hooks.page_load = std::move(hook);
}

void Builder::invoke_handler(CommandHandler handler) {
    m_calls.emplace_back("hook:command_handler");
    m_hooks.command_handler = std::move(handler);
}

void Builder::exit_commands(std::vector<std::string> names) {
    m_calls.emplace_back("hook:exit_commands");
    m_hooks.exit_commands = std::move(names);
}

void Builder::setup(SetupHook hook) {
    m_calls.emplace_back("hook:setup");
    m_hooks.setup = std::move(hook);
}

void Builder::on_window_event(WindowEventHook hook) {
    m_calls.emplace_back("hook:window_event");
    m_hooks.window_event = std::move(hook);
}

Result<std::unique_ptr<shell::BuiltApp>> Builder::build(Context context) {
    m_calls.emplace_back("build");
    // A failure set with fail_build returns before any App is made, so app() and context() keep
    // their earlier values; the call is still logged as "build".
    if (m_build_failure) return unexpected(*m_build_failure);
    auto options = m_options;
    // An empty identifier in the context keeps the one from the builder's options, while a window
    // icon already in the options wins over the context's icon.
    if (!context.identifier.empty()) options.identifier = context.identifier;
    if (!options.default_window_icon) options.default_window_icon = context.default_window_icon;
    m_app = App::make(std::move(options), m_hooks);
    // Plugins reach the App in the order they were registered.
    for (const auto& spec : m_plugins) m_app->add_plugin(spec);
    m_app->set_authority(context.authority);
    m_context = std::move(context);
    // The BuiltApp keeps a reference to this Builder, not a copy.
    return std::unique_ptr<shell::BuiltApp>(std::make_unique<BuiltApp>(m_app, *this));
}

int BuiltApp::run(RunEventHandler on_run_event) {
    auto& builder = m_builder;
    // The early return needs both the single-instance plugin and set_other_instance_running(true);
    // it comes before the handler is installed, so run_events() stays empty.
    const bool single_instance =
        std::any_of(builder.m_plugins.begin(), builder.m_plugins.end(), [](const PluginSpec& spec) {
            return std::holds_alternative<SingleInstancePluginSpec>(spec);
        });
    if (single_instance && builder.m_other_instance) return 0;

    // Each event is recorded in the builder before the program's handler sees it, and it is
    // recorded even when on_run_event is empty.
    m_app->set_run_event_handler([&builder, on_run_event](shell::App& app, const RunEvent& event) {
        builder.m_run_events.push_back(event);
        if (on_run_event) on_run_event(app, event);
    });

    if (const auto& context = builder.m_context; context && context->tray_icon) {
        m_app->add_tray(context->tray_icon->id, TrayOptions{{}, context->tray_icon->icon, {}, {}});
    }
    if (m_app->hooks().setup) {
        if (auto result = m_app->hooks().setup(*m_app); !result) {
            log_line("Failed to set up the application: {}", result.error());
            return 1;
        }
    }
    m_app->deliver_run_event(RunEvent{RunEventKind::ready, {}, {}, {}});
    // Runs the tasks spawned by the set-up hook and the ready handler before the first step.
    m_app->fake_runtime().run_pending();
    for (const auto& step : builder.m_steps) {
        // An exit() from setup, from the ready handler or from an earlier step skips all remaining
        // steps.
        if (m_app->exit_status()) break;
        step(*m_app);
        m_app->fake_runtime().run_pending();
    }
    if (!m_app->exit_status()) m_app->exit(0);
    const int status = *m_app->exit_status();
    // Both closing events carry the same status that run returns.
    m_app->deliver_run_event(RunEvent{RunEventKind::exit_requested, status, {}, {}});
    m_app->deliver_run_event(RunEvent{RunEventKind::exit, status, {}, {}});
    return status;
}

}  // namespace quor::shell::fake
