#include "shell/builder.hpp"

#include "shell/gtk/app.hpp"
#include "shell/gtk/services/single_instance.hpp"
#include "shell/gtk/session_end.hpp"
#include "shell/gtk/x11_connection.hpp"
#include "util/main_thread_check.hpp"

#include <gtk/gtk.h>

namespace quor::shell {

namespace gtk {

namespace {

// The desktop knows the application by its identifier: its desktop entry is named after it, so
// the window's class (and application id) and the engine's own notifications name that one entry,
// as the launcher count and the program's notifications do.
void name_the_application(const Context& context) {
    g_set_prgname(context.identifier.c_str());
}

class BuiltApp final : public shell::BuiltApp {
  public:
    BuiltApp(std::shared_ptr<App> app, std::unique_ptr<SingleInstance> instance, int argc,
             char** argv)
        : m_app(std::move(app)), m_instance(std::move(instance)), m_argc(argc), m_argv(argv) {}
    shell::App& app() override { return *m_app; }
    int run(RunEventHandler on_run_event) override {
        if (m_instance && m_instance->is_later_launch())
            return m_instance->hand_over(m_argc, m_argv);
        return m_app->run(on_run_event);
    }

  private:
    std::shared_ptr<App> m_app;
    std::unique_ptr<SingleInstance> m_instance;
    int m_argc;
    char** m_argv;
};

class Builder final : public shell::Builder {
  public:
    // The session's end is watched from here on: a signal while the application starts takes the
    // exit road rather than ending the process.
    Builder(int argc, char** argv)
        : m_argc(argc), m_argv(argv), m_session_end(std::make_unique<SessionEnd>()) {}

    void plugin(PluginSpec spec) override { m_plugins.push_back(std::move(spec)); }
    void on_page_load(PageLoadHook hook) override { m_hooks.page_load = std::move(hook); }
    void invoke_handler(CommandHandler handler) override { m_hooks.command = std::move(handler); }
    void exit_commands(std::vector<std::string> names) override {
        m_hooks.exit_commands = std::move(names);
    }
    void setup(SetupHook hook) override { m_hooks.setup = std::move(hook); }
    void on_window_event(WindowEventHook hook) override { m_hooks.window_event = std::move(hook); }

    Result<std::unique_ptr<shell::BuiltApp>> build(Context context) override {
        QUOR_MAIN_THREAD_ONLY();
        name_the_application(context);
        if (!gtk_init_check(&m_argc, &m_argv)) {
            return unexpected("Failed to open the display (is DISPLAY set?)");
        }
        watch_x11_connection();
        // GTK's start-up makes the class from the program name with a capital letter.
        gdk_set_program_class(context.identifier.c_str());
        auto instance = register_single_instance(context.identifier);
        auto app = std::make_shared<App>(std::move(context), std::move(m_hooks),
                                         std::move(m_plugins), std::move(m_session_end));
        if (instance && !instance->is_later_launch()) {
            instance->on_later_launch(
                [weak = std::weak_ptr<App>(app)](const std::vector<std::string>& args,
                                                 const std::string& cwd) {
                    auto live = weak.lock();
                    if (!live) return;
                    for (const auto& spec : live->plugin_specs()) {
                        const auto* single = std::get_if<SingleInstancePluginSpec>(&spec);
                        if (single && single->on_second_instance)
                            single->on_second_instance(*live, args, cwd);
                    }
                });
        }
        return std::unique_ptr<shell::BuiltApp>(
            std::make_unique<BuiltApp>(std::move(app), std::move(instance), m_argc, m_argv));
    }

  private:
    std::unique_ptr<SingleInstance> register_single_instance(const std::string& identifier) const {
        for (const auto& spec : m_plugins) {
            if (std::holds_alternative<SingleInstancePluginSpec>(spec)) {
                return std::make_unique<SingleInstance>(identifier);
            }
        }
        return nullptr;
    }

    int m_argc;
    char** m_argv;
    Hooks m_hooks;
    std::vector<PluginSpec> m_plugins;
    std::unique_ptr<SessionEnd> m_session_end;
};

}  // namespace

}  // namespace gtk

std::unique_ptr<Builder> make_builder(int argc, char** argv) {
    QUOR_MAIN_THREAD_ONLY();
    return std::make_unique<gtk::Builder>(argc, argv);
}

}  // namespace quor::shell
