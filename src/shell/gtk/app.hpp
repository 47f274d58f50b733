#pragma once

// The running application on GTK: the windows by label, the hooks the program installed, the web
// contexts, the runtime and the plugins.
//
// Threading: see shell/app.hpp. The window map is guarded by a mutex that is never held while
// waiting for the main thread or while calling program code.

#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/call_budget.hpp"
#include "shell/command_router.hpp"
#include "shell/gtk/executable_icon.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/runtime.hpp"
#include "shell/gtk/web_contexts.hpp"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace quor::shell::gtk {

class Window;
class Trays;
class GtkWindowStatePlugin;

// What the builder hands the application.
struct Hooks {
    PageLoadHook page_load;
    CommandHandler command;
    SetupHook setup;
    WindowEventHook window_event;
    std::vector<std::string> exit_commands;
};

class App final : public shell::App {
  public:
    App(Context context, Hooks hooks, std::vector<PluginSpec> plugins);
    ~App() override;

    const std::string& identifier() const override { return m_context.identifier; }
    StateStore& state() override { return m_state; }
    shell::Runtime& runtime() override { return m_runtime; }
    const PathResolver& paths() const override { return m_paths; }

    std::shared_ptr<shell::Window> get_window(std::string_view label) override;
    // The window whose bridge token is `token` (see Window::bridge_token), or null once it is gone.
    std::shared_ptr<Window> window_of_bridge(std::string_view token);
    std::map<std::string, std::shared_ptr<shell::Window>> windows() override;
    Result<std::shared_ptr<shell::Window>> create_window(WindowOptions options) override;

    void exit(int status) override;
    void ask_pages_to_close(std::function<void(bool agreed)> answer) override;
    Result<void> add_capability(const CapabilityDocument& capability) override;
    Result<std::string> build_tray(TrayOptions options) override;
    Result<void> remove_tray(std::string_view id) override;
    std::optional<bool> tray_shows() const override;
    void when_tray_known(std::function<void(bool shows)> answer) override;
    void startup_complete() override;
    std::optional<Image> default_window_icon() const override {
        return m_context.default_window_icon;
    }
    Result<Monitor> primary_monitor() override;
    // The icon embedded in this executable (the application's bundle icon).
    const platform::ExecutableIcon& executable_icon() const override { return m_executable_icon; }

    WindowStatePlugin* window_state_plugin() override;
    NotificationPlugin* notification_plugin() override;
    OpenerPlugin* opener_plugin() override;
    ShellOpenPlugin* shell_open_plugin() override;
    Result<GlobalShortcutPlugin*> add_global_shortcut_plugin(
        GlobalShortcutHandler handler) override;

    // --- for the backend's own parts (main thread unless said otherwise) ---

    // Any thread.
    MainThread& main_thread() { return m_main_thread; }
    const Context& context() const { return m_context; }
    const Hooks& hooks() const { return m_hooks; }
    // Checks a page's call and hands it to a plugin or the program; answers it either way.
    void route_command(CommandCall call) { m_commands.route(*this, std::move(call)); }
    Result<void> check_command(const std::string& command, const Caller& caller) const {
        return m_commands.check(command, caller);
    }
    const std::vector<PluginSpec>& plugin_specs() const { return m_plugin_specs; }
    // The arguments of all web views' calls waiting for a reply; any thread.
    CallBudget& call_budget() { return m_call_budget; }
    // A command on the user's way out (the window close, the program's exit commands), which
    // the limits on calls waiting for a reply never refuse.
    bool is_exit_command(std::string_view name) const;

    // Far above what any command of the program takes (a download's addresses and headers), far
    // below what would strain the machine.
    static constexpr std::size_t k_waiting_argument_bytes = std::size_t{64} << 20;

    // Runs the loop until exit() or the last window closes; answers the exit status.
    int run(const RunEventHandler& on_run_event);

    // A window's widgets are made and not shown yet; `minimum` is its smallest inner size.
    void window_built(const std::string& label, GtkWindow* window,
                      const std::optional<LogicalSize>& minimum);
    void window_destroyed(const std::string& label);
    void deliver_window_event(Window& window, WindowEvent& event);
    // Applies a theme to every window (GTK 3 has one theme per process).
    void apply_theme(std::optional<Theme> theme);
    // Whether a page at `url` in the web view labelled `label` may raise notifications: the
    // command check allows it `send_notification`, as the page script's "granted" promises.
    bool may_notify(const std::string& label, const std::string& url) const;

  private:
    Result<std::shared_ptr<shell::Window>> create_window_here(WindowOptions options);
    struct PageAsk;
    // Asks the next window of `ask` (main thread), or answers when none is left.
    void ask_next_page(const std::shared_ptr<PageAsk>& ask);
    void emit(const RunEvent& event);
    // Brings forward the first window, by label, whose page may raise notifications.
    void bring_notifying_window_forward();
    // The origins whose pages may raise notifications, in any of the windows there are.
    std::vector<std::string> notifying_origins();
    // Saves the window state once per run, when the exit is asked for: the windows are as their
    // user left them then, before any is hidden or closed on the way out. Main thread.
    void save_window_state_at_exit();

    Context m_context;
    Hooks m_hooks;
    std::vector<PluginSpec> m_plugin_specs;
    MainThread m_main_thread;
    Runtime m_runtime;
    StateStore m_state;
    KnownFoldersPathResolver m_paths;
    ExecutableIcon m_executable_icon;
    WebContexts m_contexts;
    CommandRouter m_commands;
    CallBudget m_call_budget{k_waiting_argument_bytes};
    std::unique_ptr<GtkWindowStatePlugin> m_window_state;
    std::unique_ptr<Trays> m_trays;
    std::unique_ptr<NotificationPlugin> m_notifications;
    std::unique_ptr<OpenerPlugin> m_opener;
    std::unique_ptr<ShellOpenPlugin> m_shell_open;
    std::unique_ptr<GlobalShortcutPlugin> m_shortcuts;

    std::mutex m_windows_mutex;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> m_windows;

    const RunEventHandler* m_on_run_event = nullptr;
    std::optional<int> m_exit_status;
    bool m_window_state_saved_at_exit = false;  // main thread
    bool m_running = false;
    bool m_asking_pages = false;  // main thread
    std::optional<bool> m_initial_dark;
};

}  // namespace quor::shell::gtk
