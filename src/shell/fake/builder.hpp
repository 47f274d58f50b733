#pragma once

// A builder for tests: it records the plugins and hooks in the order they were given, builds a
// fake::App and runs a scripted event loop:
//   1. a later launch while another instance runs (set_other_instance_running, single-instance
//      plugin registered) answers 0 at once, like the real plugin;
//   2. the context's tray entry becomes a tray; the set-up hook runs (an error is reported with a
//      "[Quor] " line and the loop ends with 1, no ready event);
//   3. the ready event; then the test's while-running steps, each followed by pumping the runtime;
//   4. the loop ends: with the status of the first exit(), or 0 when the test's steps are over
//      without one (as when the user closes the last window); exit_requested and exit events.

#include "shell/builder.hpp"
#include "shell/fake/app.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::shell::fake {

class Builder;

class BuiltApp final : public shell::BuiltApp {
  public:
    BuiltApp(std::shared_ptr<fake::App> app, Builder& builder)
        : m_app(std::move(app)), m_builder(builder) {}
    shell::App& app() override { return *m_app; }
    int run(RunEventHandler on_run_event) override;

  private:
    std::shared_ptr<fake::App> m_app;
    Builder& m_builder;
};

class Builder final : public shell::Builder {
  public:
    explicit Builder(AppOptions options = {}) : m_options(std::move(options)) {}

    void plugin(PluginSpec spec) override;
    void on_page_load(PageLoadHook hook) override;
    void invoke_handler(CommandHandler handler) override;
    void exit_commands(std::vector<std::string> names) override;
    void setup(SetupHook hook) override;
    void on_window_event(WindowEventHook hook) override;
    Result<std::unique_ptr<shell::BuiltApp>> build(Context context) override;

    // --- set-up by the test ----------------------------------------------------------------------
    void fail_build(std::string error) { m_build_failure = std::move(error); }
    void set_other_instance_running(bool running) { m_other_instance = running; }
    // Runs inside the loop, after the ready event, in the order given.
    void while_running(std::function<void(fake::App&)> step) { m_steps.push_back(std::move(step)); }

    // --- read by the test ------------------------------------------------------------------------
    // What the program did, in order: "plugin:window-state", ..., "hook:page_load",
    // "hook:command_handler", "hook:exit_commands", "hook:setup", "hook:window_event", "build".
    const std::vector<std::string>& calls() const { return m_calls; }
    const std::vector<PluginSpec>& plugins() const { return m_plugins; }
    const Hooks& hooks() const { return m_hooks; }
    // The context given to build, and the application built from it.
    const std::optional<Context>& context() const { return m_context; }
    std::shared_ptr<fake::App> app() const { return m_app; }
    const std::vector<RunEvent>& run_events() const { return m_run_events; }

  private:
    friend class BuiltApp;

    AppOptions m_options;
    std::vector<std::string> m_calls;
    std::vector<PluginSpec> m_plugins;
    Hooks m_hooks;
    std::optional<std::string> m_build_failure;
    bool m_other_instance = false;
    std::vector<std::function<void(fake::App&)>> m_steps;
    std::optional<Context> m_context;
    std::shared_ptr<fake::App> m_app;
    std::vector<RunEvent> m_run_events;
};

// The name of a plugin as Builder::calls() and App::plugin_names() give it.
std::string plugin_name(const PluginSpec& spec);

}  // namespace quor::shell::fake
