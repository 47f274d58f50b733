#include "shell/builder.hpp"

#include "shell/gtk/app.hpp"

#include <gtk/gtk.h>

namespace quor::shell {

namespace gtk {

namespace {

class BuiltApp final : public shell::BuiltApp {
public:
    explicit BuiltApp(std::shared_ptr<App> app) : m_app(std::move(app)) {}
    shell::App& app() override { return *m_app; }
    int run(RunEventHandler on_run_event) override { return m_app->run(on_run_event); }

private:
    std::shared_ptr<App> m_app;
};

class Builder final : public shell::Builder {
public:
    Builder(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

    void plugin(PluginSpec spec) override { m_plugins.push_back(std::move(spec)); }
    void on_page_load(PageLoadHook hook) override { m_hooks.page_load = std::move(hook); }
    void invoke_handler(CommandHandler handler) override { m_hooks.command = std::move(handler); }
    void setup(SetupHook hook) override { m_hooks.setup = std::move(hook); }
    void on_window_event(WindowEventHook hook) override { m_hooks.window_event = std::move(hook); }

    Result<std::unique_ptr<shell::BuiltApp>> build(Context context) override {
        if (!gtk_init_check(&m_argc, &m_argv)) {
            return unexpected("Failed to open the display (is DISPLAY set?)");
        }
        auto app = std::make_shared<App>(std::move(context), std::move(m_hooks), std::move(m_plugins));
        return std::unique_ptr<shell::BuiltApp>(std::make_unique<BuiltApp>(std::move(app)));
    }

private:
    int m_argc;
    char** m_argv;
    Hooks m_hooks;
    std::vector<PluginSpec> m_plugins;
};

}  // namespace

}  // namespace gtk

std::unique_ptr<Builder> make_builder(int argc, char** argv) {
    return std::make_unique<gtk::Builder>(argc, argv);
}

}  // namespace quor::shell
