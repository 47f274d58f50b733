#include "shell/builder.hpp"

#include "shell/gtk/app.hpp"
#include "shell/gtk/services/single_instance.hpp"
#include "shell/gtk/wayland_connection.hpp"
#include "shell/gtk/x11_connection.hpp"
#include "util/main_thread_check.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace quor::shell {

namespace gtk {

namespace {

// The desktop knows the application by its identifier: its desktop entry is named after it, so
// the window's class (and application id) and the engine's own notifications name that one entry,
// as the launcher count and the program's notifications do.
void name_the_application(const Context& context) {
    g_set_prgname(context.identifier.c_str());
}

// The launcher's activation token and startup id, as the process was started with them.
std::vector<std::pair<const char*, std::string>>& launch_tokens() {
    static std::vector<std::pair<const char*, std::string>> tokens;
    return tokens;
}

void keep_launch_tokens() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const char* value = g_getenv(name); value && *value) {
            launch_tokens().emplace_back(name, value);
        }
    }
}

class BuiltApp final : public shell::BuiltApp {
  public:
    BuiltApp(std::shared_ptr<App> app, std::unique_ptr<SingleInstance> instance, int argc,
             char** argv)
        : m_app(std::move(app)), m_instance(std::move(instance)), m_argc(argc), m_argv(argv) {}
    shell::App& app() override { return *m_app; }
    int run(RunEventHandler on_run_event) override {
        if (m_instance && m_instance->is_later_launch()) {
            // GTK took the launcher's token out of the environment when it opened the display;
            // the environment the running instance gets must carry it.
            for (const auto& [name, value] : launch_tokens()) g_setenv(name, value.c_str(), TRUE);
            return m_instance->hand_over(m_argc, m_argv);
        }
        return m_app->run(on_run_event);
    }

  private:
    std::shared_ptr<App> m_app;
    std::unique_ptr<SingleInstance> m_instance;
    int m_argc;
    char** m_argv;
};

// Says which display could not be opened: GTK tries the Wayland display first, then the X one.
std::string display_failure() {
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    const char* x11 = g_getenv("DISPLAY");
    const bool has_wayland = wayland && *wayland;
    const bool has_x11 = x11 && *x11;
    if (has_wayland && has_x11) {
        return fmt::format(
            "Failed to open the display: neither the Wayland display {} nor the X display {} "
            "answers",
            wayland, x11);
    }
    if (has_wayland) {
        return fmt::format("Failed to open the display: no Wayland compositor answers on {}",
                           wayland);
    }
    if (has_x11) return fmt::format("Failed to open the X display {}", x11);
    return "Failed to open the display: neither WAYLAND_DISPLAY nor DISPLAY is set";
}

class Builder final : public shell::Builder {
  public:
    Builder(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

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
        keep_launch_tokens();
        if (!gtk_init_check(&m_argc, &m_argv)) return unexpected(display_failure());
        watch_x11_connection();
        watch_wayland_connection();
        // GTK's start-up makes the class from the program name with a capital letter.
        gdk_set_program_class(context.identifier.c_str());
        auto instance = register_single_instance(context.identifier);
        auto app =
            std::make_shared<App>(std::move(context), std::move(m_hooks), std::move(m_plugins));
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
};

}  // namespace

}  // namespace gtk

std::unique_ptr<Builder> make_builder(int argc, char** argv) {
    QUOR_MAIN_THREAD_ONLY();
    return std::make_unique<gtk::Builder>(argc, argv);
}

}  // namespace quor::shell
