#pragma once

// The in-memory application: windows, trays, plugins, capabilities and the exit status, all
// readable by the test. Hooks are those a fake::Builder collected, or set directly by a test that
// needs no builder. The test thread stands for the main thread: hooks run on it at once.

#include "platform/fake/executable_icon.hpp"
#include "platform/fake/known_folders.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/command_authority.hpp"
#include "shell/fake/plugins.hpp"
#include "shell/fake/runtime.hpp"
#include "shell/fake/window.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quor::shell::fake {

struct Hooks {
    PageLoadHook page_load;
    CommandHandler command_handler;
    SetupHook setup;
    WindowEventHook window_event;
    std::vector<std::string> exit_commands;
};

struct AppOptions {
    std::string identifier = "com.quor.test";
    // Root of the user's folders (<home>/.config, <home>/Downloads, <home>); none: every folder
    // lookup fails.
    std::optional<std::filesystem::path> home;
    Result<Monitor> primary_monitor = Monitor{1.0, PhysicalSize{1920, 1040}};
    std::optional<Image> default_window_icon;
};

struct CommandOutcome {
    bool answered = false;
    bool ok = false;
    nlohmann::json value;  // the result, or the error text as a JSON string
    std::string error() const { return !ok && value.is_string() ? value.get<std::string>() : ""; }
};

struct Tray {
    std::string id;
    TrayOptions options;
};

class App final : public shell::App {
  public:
    static std::shared_ptr<App> make(AppOptions options = {}, Hooks hooks = {});
    explicit App(AppOptions options, Hooks hooks);

    const std::string& identifier() const override { return m_options.identifier; }
    StateStore& state() override { return m_state; }
    shell::Runtime& runtime() override { return m_runtime; }
    const PathResolver& paths() const override;
    std::shared_ptr<shell::Window> get_window(std::string_view label) override;
    std::map<std::string, std::shared_ptr<shell::Window>> windows() override;
    Result<std::shared_ptr<shell::Window>> create_window(WindowOptions options) override;
    void exit(int status) override;
    // The pages answer at once, in label order; see fake::Window::set_page_keeps_open.
    void ask_pages_to_close(std::function<void(bool agreed)> answer) override;
    Result<void> add_capability(const CapabilityDocument& capability) override;
    Result<std::string> build_tray(TrayOptions options) override;
    Result<void> remove_tray(std::string_view id) override;
    // The desktop's answer set by `set_tray_host`; false without tray icons.
    std::optional<bool> tray_shows() const override;
    void when_tray_known(std::function<void(bool shows)> answer) override;
    void startup_complete() override;
    std::optional<Image> default_window_icon() const override;
    const platform::ExecutableIcon& executable_icon() const override { return m_executable_icon; }
    Result<Monitor> primary_monitor() override;
    shell::WindowStatePlugin* window_state_plugin() override;
    shell::NotificationPlugin* notification_plugin() override;
    shell::OpenerPlugin* opener_plugin() override;
    shell::ShellOpenPlugin* shell_open_plugin() override;
    Result<shell::GlobalShortcutPlugin*> add_global_shortcut_plugin(
        GlobalShortcutHandler handler) override;

    // --- set-up by the test (or the fake builder) ------------------------------------------------
    Hooks& hooks() { return m_hooks; }
    // Registers a plugin as the builder does.
    void add_plugin(PluginSpec spec);
    // Every later window creation fails with `error`; none lets them succeed again.
    void fail_window_creation(std::optional<std::string> error);
    void fail_add_capability(std::optional<std::string> error);
    void fail_build_tray(std::optional<std::string> error);
    void fail_global_shortcut_plugin(std::optional<std::string> error);
    // Whether the desktop shows tray icons (a tray host or a system tray runs); none: not told
    // yet. Answers those waiting in `when_tray_known` once known. Shown by default.
    void set_tray_host(std::optional<bool> shows);
    // The plugin added afterwards refuses every shortcut, as when another program holds the keys.
    void fail_global_shortcut_binding(std::optional<std::string> error);
    platform::fake::KnownFolders& known_folders() { return m_folders; }
    platform::fake::ExecutableIcon& fake_executable_icon() { return m_executable_icon; }

    // --- raised by the test
    // ------------------------------------------------------------------------
    void choose_tray_menu_item(const std::string& tray_id, const std::string& item_id);
    void raise_tray_icon_event(const std::string& tray_id, const TrayIconEvent& event);
    // A later launch handed over by the single-instance plugin; false when none is registered.
    bool raise_second_instance(const std::vector<std::string>& args, const std::string& cwd);
    // A page of the window `label`, whose document has `origin`, calls a command: the call takes
    // the real command path (capability check, plugin commands, the command handler). The outcome
    // fills in when the reply is answered (at once, or when a task answers it). With
    // `user_activation` the page calls while its user acts on it (a click or key just now).
    std::shared_ptr<CommandOutcome> invoke(const std::string& label, const std::string& origin,
                                           const std::string& name, nlohmann::json args = nullptr,
                                           bool user_activation = false);
    // The authority the command path checks; a built app has the context's.
    void set_authority(std::shared_ptr<CommandAuthority> authority);

    // --- read by the test
    // --------------------------------------------------------------------------
    fake::Runtime& fake_runtime() { return m_runtime; }
    std::shared_ptr<fake::Window> window(std::string_view label) const;
    // Every window ever created, in creation order, closed ones included.
    std::vector<std::shared_ptr<fake::Window>> created_windows() const;
    std::optional<int> exit_status() const;
    std::vector<CapabilityDocument> capabilities() const;
    std::map<std::string, Tray> trays() const;
    bool startup_completed() const;
    // Registered plugins in order: "window-state", "oauth", "http", "shell", "notification",
    // "opener", "single-instance", and "global-shortcut" once added at run time.
    std::vector<std::string> plugin_names() const;
    const std::vector<PluginSpec>& plugin_specs() const { return m_plugin_specs; }
    fake::WindowStatePlugin* fake_window_state() { return m_window_state.get(); }
    fake::NotificationPlugin* fake_notification() { return m_notification.get(); }
    fake::OpenerPlugin* fake_opener() { return m_opener.get(); }
    fake::ShellOpenPlugin* fake_shell_open() { return m_shell_open.get(); }
    fake::GlobalShortcutPlugin* fake_global_shortcut() { return m_global_shortcut.get(); }

    // --- used by fake windows and the fake builder
    // -------------------------------------------------
    void deliver_page_load(fake::Window& window, const PageLoadPayload& payload);
    bool deliver_close_request(fake::Window& window);
    void set_run_event_handler(RunEventHandler handler);
    void deliver_run_event(const RunEvent& event);
    // Adds a tray as the shell does at start for the context's tray entry.
    void add_tray(std::string id, TrayOptions options);

  private:
    AppOptions m_options;
    Hooks m_hooks;
    StateStore m_state;
    fake::Runtime m_runtime;
    platform::fake::KnownFolders m_folders;
    platform::fake::ExecutableIcon m_executable_icon;
    std::unique_ptr<PathResolver> m_paths;

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<fake::Window>, std::less<>> m_windows;
    std::vector<std::shared_ptr<fake::Window>> m_created;
    std::optional<std::string> m_window_failure;
    std::optional<std::string> m_capability_failure;
    std::optional<std::string> m_tray_failure;
    std::optional<std::string> m_shortcut_failure;
    std::optional<std::string> m_binding_failure;
    std::optional<int> m_exit_status;
    std::vector<CapabilityDocument> m_capabilities;
    std::map<std::string, Tray> m_trays;
    int m_tray_counter = 0;
    std::optional<bool> m_tray_host = true;
    bool m_startup_completed = false;
    std::vector<std::function<void(bool)>> m_tray_waiting;
    std::vector<PluginSpec> m_plugin_specs;
    std::vector<std::string> m_plugin_names;
    std::unique_ptr<fake::WindowStatePlugin> m_window_state;
    std::unique_ptr<fake::NotificationPlugin> m_notification;
    std::unique_ptr<fake::OpenerPlugin> m_opener;
    std::unique_ptr<fake::ShellOpenPlugin> m_shell_open;
    std::unique_ptr<fake::GlobalShortcutPlugin> m_global_shortcut;
    SecondInstanceHandler m_second_instance;
    std::shared_ptr<CommandAuthority> m_authority;
    RunEventHandler m_run_event_handler;
};

}  // namespace quor::shell::fake
