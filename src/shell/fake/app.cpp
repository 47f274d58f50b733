/*
 * Implements shell::App in memory for tests: it keeps windows, trays, plugins, capabilities,
 * failures a test injects, and the exit status. One std::mutex guards the shared maps and flags.
 * Methods copy a handler or the authority out under the lock and call it after unlocking, so a
 * hook that calls back into the app does not lock the mutex twice. A command call goes through the
 * real CommandRouter, and its reply fills a shared CommandOutcome. A close request runs the
 * window-event hook, then the run-event handler, and only then removes the window, exiting with 0
 * after the last one.
 */
#include "shell/fake/app.hpp"

#include "shell/command_router.hpp"
#include "util/log.hpp"

#include <type_traits>
#include <utility>

namespace quor::shell::fake {

namespace {

// Roots the fake folders at `home`, or "/" when there is none; without a home, roaming app data,
// downloads and home are each set to an error, so those lookups fail.
platform::fake::KnownFolders folders_for(const std::optional<std::filesystem::path>& home) {
    platform::fake::KnownFolders folders(home.value_or("/"));
    if (!home) {
        const auto missing = [] { return unexpected("The fake application has no user folders"); };
        folders.set_roaming_app_data(missing());
        folders.set_downloads(missing());
        folders.set_home(missing());
    }
    return folders;
}

}  // namespace

std::shared_ptr<App> App::make(AppOptions options, Hooks hooks) {
    return std::make_shared<App>(std::move(options), std::move(hooks));
}

// m_folders is declared before m_paths, so the folders exist when the resolver is built from them;
// folders_for reads the moved-in m_options.home, not the moved-from parameter.
App::App(AppOptions options, Hooks hooks)
    : m_options(std::move(options)),
      m_hooks(std::move(hooks)),
      m_folders(folders_for(m_options.home)),
      m_paths(std::make_unique<KnownFoldersPathResolver>(m_folders, m_options.identifier)) {}

const PathResolver& App::paths() const {
    return *m_paths;
}

std::shared_ptr<shell::Window> App::get_window(std::string_view label) {
    return window(label);
}

// The std::less<> comparator lets a string_view find the entry directly; an unknown label gives
// nullptr.
std::shared_ptr<fake::Window> App::window(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

// Copies into a map of base pointers under the lock, so callers iterate afterwards without holding
// it.
std::map<std::string, std::shared_ptr<shell::Window>> App::windows() {
    std::lock_guard lock(m_mutex);
    return {m_windows.begin(), m_windows.end()};
}

Result<std::shared_ptr<shell::Window>> App::create_window(WindowOptions options) {
    std::lock_guard lock(m_mutex);
    // An injected failure is reported before the duplicate check; either refusal leaves both
    // containers unchanged.
    if (m_window_failure) return unexpected(*m_window_failure);
    if (m_windows.contains(options.label)) {
        return unexpected(
            fmt::format("A window with the label `{}` already exists", options.label));
    }
    auto window = std::make_shared<fake::Window>(*this, std::move(options));
    m_windows.emplace(window->label(), window);
    // m_created keeps the window after it closes; m_windows holds only open windows.
    m_created.push_back(window);
    return std::shared_ptr<shell::Window>(window);
}

void App::exit(int status) {
    std::lock_guard lock(m_mutex);
    // The first status wins: exit(3) followed by the last window closing keeps 3.
    if (!m_exit_status) m_exit_status = status;
}

void App::ask_pages_to_close(std::function<void(bool agreed)> answer) {
    // Iterates a snapshot in label order; the first page that keeps its window open answers false
    // and stops the loop; with no windows the answer is true.
    for (const auto& [label, window] : windows()) {
        // The cast holds because create_window puts only fake::Window objects in the map.
        if (std::static_pointer_cast<fake::Window>(window)->page_keeps_open()) {
            answer(false);
            return;
        }
    }
    answer(true);
}

Result<void> App::add_capability(const CapabilityDocument& capability) {
    std::shared_ptr<CommandAuthority> authority;
    {
        std::lock_guard lock(m_mutex);
        if (m_capability_failure) return unexpected(*m_capability_failure);
        authority = m_authority;
    }
    if (authority) {
        // The authority's refusal is returned and the capability is not recorded; with no
        // authority set, it is only recorded.
        if (auto added = authority->add_capability(capability); !added) return added;
    }
    std::lock_guard lock(m_mutex);
    m_capabilities.push_back(capability);
    return {};
}

Result<std::string> App::build_tray(TrayOptions options) {
    std::lock_guard lock(m_mutex);
    if (m_tray_failure) return unexpected(*m_tray_failure);
    // Ids run "tray-1", "tray-2", and so on; the counter moves only past the failure check.
    // add_tray may use any id and replaces an existing one.
    auto id = fmt::format("tray-{}", ++m_tray_counter);
    m_trays.emplace(id, Tray{id, std::move(options)});
    return id;
}

void App::add_tray(std::string id, TrayOptions options) {
    std::lock_guard lock(m_mutex);
    m_trays.insert_or_assign(id, Tray{id, std::move(options)});
}

Result<void> App::remove_tray(std::string_view id) {
    std::lock_guard lock(m_mutex);
    auto it = m_trays.find(std::string(id));
    if (it == m_trays.end()) return unexpected(fmt::format("No tray icon with the id `{}`", id));
    m_trays.erase(it);
    return {};
}

std::optional<bool> App::tray_shows() const {
    std::lock_guard lock(m_mutex);
    // With no tray icons the answer is false whatever the host says; otherwise it may still be
    // unknown (nullopt).
    if (m_trays.empty()) return false;
    return m_tray_host;
}

void App::when_tray_known(std::function<void(bool shows)> answer) {
    if (auto known = tray_shows()) {
        answer(*known);
        return;
    }
    std::lock_guard lock(m_mutex);
    // Queued until set_tray_host supplies a value.
    m_tray_waiting.push_back(std::move(answer));
}

void App::startup_complete() {
    std::lock_guard lock(m_mutex);
    m_startup_completed = true;
}

bool App::startup_completed() const {
    std::lock_guard lock(m_mutex);
    return m_startup_completed;
}

void App::set_tray_host(std::optional<bool> shows) {
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_tray_host = shows;
        // Setting nullopt leaves the queue in place; a value takes the whole queue, which is
        // answered after unlocking.
        if (shows) waiting = std::exchange(m_tray_waiting, {});
    }
    if (!shows) return;
    // Waiting callers get tray_shows(), so with no trays built they hear false even when the host
    // shows icons.
    const bool known = tray_shows().value_or(false);
    for (auto& answer : waiting) answer(known);
}

std::optional<Image> App::default_window_icon() const {
    return m_options.default_window_icon;
}

Result<Monitor> App::primary_monitor() {
    return m_options.primary_monitor;
}

shell::WindowStatePlugin* App::window_state_plugin() {
    return m_window_state.get();
}
shell::NotificationPlugin* App::notification_plugin() {
    return m_notification.get();
}
shell::OpenerPlugin* App::opener_plugin() {
    return m_opener.get();
}
shell::ShellOpenPlugin* App::shell_open_plugin() {
    return m_shell_open.get();
}

Result<shell::GlobalShortcutPlugin*> App::add_global_shortcut_plugin(
    GlobalShortcutHandler handler) {
    std::lock_guard lock(m_mutex);
    if (m_shortcut_failure) return unexpected(*m_shortcut_failure);
    // A second add is refused; the binding failure set beforehand is passed to the new plugin
    // only.
    if (m_global_shortcut) return unexpected("The global-shortcut plugin is already added");
    m_global_shortcut = std::make_unique<fake::GlobalShortcutPlugin>(std::move(handler));
    if (m_binding_failure) m_global_shortcut->fail(*m_binding_failure);
    m_plugin_names.emplace_back("global-shortcut");
    return static_cast<shell::GlobalShortcutPlugin*>(m_global_shortcut.get());
}

void App::add_plugin(PluginSpec spec) {
    std::lock_guard lock(m_mutex);
    // oauth and http record only a name, and single-instance stores the handler
    // raise_second_instance calls. Adding a kind again replaces its plugin but appends its name
    // again, and an alternative not matched here is only kept in m_plugin_specs.
    std::visit(
        [this](const auto& plugin) {
            using T = std::decay_t<decltype(plugin)>;
            if constexpr (std::is_same_v<T, WindowStatePluginSpec>) {
                m_window_state = std::make_unique<fake::WindowStatePlugin>(plugin);
                m_plugin_names.emplace_back("window-state");
            } else if constexpr (std::is_same_v<T, OAuthPluginSpec>) {
                m_plugin_names.emplace_back("oauth");
            } else if constexpr (std::is_same_v<T, HttpPluginSpec>) {
                m_plugin_names.emplace_back("http");
            } else if constexpr (std::is_same_v<T, ShellOpenPluginSpec>) {
                m_shell_open = std::make_unique<fake::ShellOpenPlugin>();
                m_plugin_names.emplace_back("shell");
            } else if constexpr (std::is_same_v<T, NotificationPluginSpec>) {
                m_notification = std::make_unique<fake::NotificationPlugin>();
                m_plugin_names.emplace_back("notification");
            } else if constexpr (std::is_same_v<T, OpenerPluginSpec>) {
                m_opener = std::make_unique<fake::OpenerPlugin>(plugin);
                m_plugin_names.emplace_back("opener");
            } else if constexpr (std::is_same_v<T, SingleInstancePluginSpec>) {
                m_second_instance = plugin.on_second_instance;
                m_plugin_names.emplace_back("single-instance");
            }
        },
        spec);
    m_plugin_specs.push_back(std::move(spec));
}

void App::fail_window_creation(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    // Passing nullopt clears the failure.
    m_window_failure = std::move(error);
}
void App::fail_add_capability(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_capability_failure = std::move(error);
}
void App::fail_build_tray(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_tray_failure = std::move(error);
}
void App::fail_global_shortcut_plugin(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_shortcut_failure = std::move(error);
}
void App::fail_global_shortcut_binding(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_binding_failure = std::move(error);
}

void App::choose_tray_menu_item(const std::string& tray_id, const std::string& item_id) {
    MenuEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_trays.find(tray_id);
        // An unknown tray id is ignored; the handler runs unlocked so it may call back into the
        // app.
        if (it == m_trays.end()) return;
        handler = it->second.options.on_menu_event;
    }
    if (handler) handler(*this, MenuEvent{item_id});
}

void App::raise_tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) {
    TrayIconEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_trays.find(tray_id);
        if (it == m_trays.end()) return;
        handler = it->second.options.on_icon_event;
    }
    if (handler) handler(*this, event);
}

bool App::raise_second_instance(const std::vector<std::string>& args, const std::string& cwd) {
    SecondInstanceHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_second_instance;
    }
    // Without a single-instance handler nothing runs and the call reports false.
    if (!handler) return false;
    handler(*this, args, cwd);
    return true;
}

std::shared_ptr<CommandOutcome> App::invoke(const std::string& label, const std::string& origin,
                                            const std::string& name, nlohmann::json args,
                                            bool user_activation) {
    auto outcome = std::make_shared<CommandOutcome>();
    std::shared_ptr<CommandAuthority> authority;
    {
        std::lock_guard lock(m_mutex);
        authority = m_authority;
    }
    // The window is nullptr for an unknown label. The reply's callback holds the outcome by shared
    // pointer, so an answer given later by a task still reaches it.
    CommandCall call{name,
                     std::move(args),
                     window(label),
                     origin,
                     CommandReply(name,
                                  [outcome](bool ok, nlohmann::json value) {
                                      outcome->answered = true;
                                      outcome->ok = ok;
                                      outcome->value = std::move(value);
                                  }),
                     label,
                     user_activation};
    // A router is built for each call from the current authority, which may be null, and the
    // command handler; whether it has answered by the time this returns depends on the command.
    CommandRouter(authority, m_hooks.command_handler).route(*this, std::move(call));
    return outcome;
}

void App::set_authority(std::shared_ptr<CommandAuthority> authority) {
    std::lock_guard lock(m_mutex);
    m_authority = std::move(authority);
}

std::vector<std::shared_ptr<fake::Window>> App::created_windows() const {
    std::lock_guard lock(m_mutex);
    return m_created;
}

std::optional<int> App::exit_status() const {
    std::lock_guard lock(m_mutex);
    return m_exit_status;
}

std::vector<CapabilityDocument> App::capabilities() const {
    std::lock_guard lock(m_mutex);
    return m_capabilities;
}

std::map<std::string, Tray> App::trays() const {
    std::lock_guard lock(m_mutex);
    return m_trays;
}

std::vector<std::string> App::plugin_names() const {
    std::lock_guard lock(m_mutex);
    return m_plugin_names;
}

void App::deliver_page_load(fake::Window& window, const PageLoadPayload& payload) {
    if (m_hooks.page_load) m_hooks.page_load(window, payload);
}

bool App::deliver_close_request(fake::Window& window) {
    WindowEvent event(WindowEventKind::close_requested);
    if (m_hooks.window_event) m_hooks.window_event(window, event);
    // The run event is delivered even when the hook then prevents the close.
    deliver_run_event(RunEvent{RunEventKind::window_event, std::nullopt, window.label(),
                               WindowEventKind::close_requested});
    // A prevented close or a page that keeps the window open leaves it in the map and reports
    // false.
    if (event.close_prevented() || window.page_keeps_open()) return false;

    bool last_window = false;
    {
        std::lock_guard lock(m_mutex);
        m_windows.erase(window.label());
        last_window = m_windows.empty();
    }
    window.mark_closed();
    WindowEvent destroyed(WindowEventKind::destroyed);
    if (m_hooks.window_event) m_hooks.window_event(window, destroyed);
    // Closing the last window ends the loop with status 0, as on the real backend.
    if (last_window) exit(0);
    return true;
}

void App::set_run_event_handler(RunEventHandler handler) {
    std::lock_guard lock(m_mutex);
    m_run_event_handler = std::move(handler);
}

void App::deliver_run_event(const RunEvent& event) {
    RunEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied out under the lock so the handler may set a new handler or raise further events.
        handler = m_run_event_handler;
    }
    if (handler) handler(*this, event);
}

}  // namespace quor::shell::fake
