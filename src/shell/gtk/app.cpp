#include "shell/gtk/app.hpp"

#include "platform/browser_arguments.hpp"
#include "platform/known_folders.hpp"
#include "shell/command_authority.hpp"
#include "shell/gtk/services/global_shortcut.hpp"
#include "shell/gtk/services/notifications.hpp"
#include "shell/gtk/services/opener.hpp"
#include "shell/gtk/services/portal_global_shortcuts.hpp"
#include "shell/gtk/services/tray.hpp"
#include "shell/gtk/services/window_state.hpp"
#include "shell/gtk/session_end.hpp"
#include "shell/gtk/window.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"
#include "util/url.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quor::shell::gtk {

namespace {

constexpr std::chrono::milliseconds k_worker_grace{1000};

}  // namespace

App::App(Context context, Hooks hooks, std::vector<PluginSpec> plugins)
    : m_context(std::move(context)),
      m_hooks(std::move(hooks)),
      m_plugin_specs(std::move(plugins)),
      m_paths(platform::system_known_folders(), m_context.identifier),
      m_executable_icon(m_context.executable_icon_path),
      m_contexts(m_context.assets, [this] { return notifying_origins(); }),
      m_commands(m_context.authority, m_hooks.command) {
    const std::string& product_name =
        m_context.product_name.empty() ? m_context.identifier : m_context.product_name;
    m_trays = std::make_unique<Trays>(*this, product_name);
    for (const auto& spec : m_plugin_specs) {
        if (const auto* window_state = std::get_if<WindowStatePluginSpec>(&spec)) {
            m_window_state = std::make_unique<GtkWindowStatePlugin>(*this, *window_state);
        } else if (std::holds_alternative<NotificationPluginSpec>(spec)) {
            auto notifications = std::make_unique<DesktopNotificationPlugin>(
                m_main_thread, m_runtime, NotificationLook{product_name, m_context.identifier});
            // A service worker's notification belongs to no window: a click on it brings back
            // the window of the site that may raise them.
            notifications->follow_engine_notifications(
                [this] { bring_notifying_window_forward(); });
            m_notifications = std::move(notifications);
        } else if (std::holds_alternative<ShellOpenPluginSpec>(spec)) {
            m_shell_open = std::make_unique<DesktopShellOpenPlugin>();
        } else if (std::holds_alternative<OpenerPluginSpec>(spec)) {
            m_opener = std::make_unique<DesktopOpenerPlugin>(m_main_thread);
        }
    }
}

App::~App() {
    // Worker tasks hold windows and this application, so none may still run while they are torn
    // down. Once the loop is closed, queries from workers fail at once and short tasks end; one
    // that does not end in time (a download under way) ends with the process, as quitting means.
    m_main_thread.close();
    if (!m_runtime.stop(k_worker_grace)) {
        std::fflush(nullptr);
        std::_Exit(m_exit_status.value_or(0));
    }
    // Windows hold references to this application; let them go first.
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;
    {
        std::lock_guard lock(m_windows_mutex);
        windows.swap(m_windows);
    }
    // Tray icons hold their GTK menus: gone before GTK is.
    m_trays.reset();
}

std::shared_ptr<shell::Window> App::get_window(std::string_view label) {
    std::lock_guard lock(m_windows_mutex);
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second;
}

bool App::is_exit_command(std::string_view name) const {
    return name == k_close_own_window_command ||
           std::find(m_hooks.exit_commands.begin(), m_hooks.exit_commands.end(), name) !=
               m_hooks.exit_commands.end();
}

std::shared_ptr<Window> App::window_of_bridge(std::string_view token) {
    std::lock_guard lock(m_windows_mutex);
    for (const auto& [label, window] : m_windows) {
        if (window->bridge_token() == token) return window;
    }
    return nullptr;
}

std::map<std::string, std::shared_ptr<shell::Window>> App::windows() {
    std::lock_guard lock(m_windows_mutex);
    return {m_windows.begin(), m_windows.end()};
}

Result<std::shared_ptr<shell::Window>> App::create_window(WindowOptions options) {
    using Made = std::shared_ptr<shell::Window>;
    // WindowOptions carries handlers that are not copyable across a std::function copy safely, so
    // it travels in a shared box.
    auto boxed = std::make_shared<WindowOptions>(std::move(options));
    return m_main_thread.query<Made>(
        [this, boxed]() -> Result<Made> { return create_window_here(std::move(*boxed)); });
}

Result<std::shared_ptr<shell::Window>> App::create_window_here(WindowOptions options) {
    QUOR_MAIN_THREAD_ONLY();
    if (options.label.empty()) return unexpected("A window needs a label");
    if (get_window(options.label)) {
        return unexpected("A window with the label " + options.label + " already exists");
    }
    const auto arguments = platform::parse_browser_arguments(options.additional_browser_args);
    WebContextSettings settings;
    settings.data_directory = options.data_directory;
    settings.incognito = options.incognito;
    settings.ignore_certificate_errors = arguments.ignore_certificate_errors;
    settings.proxy_url = options.proxy_url ? options.proxy_url : arguments.proxy_server;

    auto window = std::make_shared<Window>(*this, std::move(options));
    {
        std::lock_guard lock(m_windows_mutex);
        m_windows.emplace(window->label(), window);
    }
    auto built = window->build(m_contexts.get(settings));
    if (!built) {
        std::lock_guard lock(m_windows_mutex);
        m_windows.erase(window->label());
        return unexpected(built.error());
    }
    return std::shared_ptr<shell::Window>(window);
}

void App::exit(int status) {
    auto quit = [this, status] {
        if (m_exit_status) return;
        m_exit_status = status;
        save_window_state_at_exit();
        emit(RunEvent{RunEventKind::exit_requested, status, std::nullopt, std::nullopt});
        if (m_running) gtk_main_quit();
    };
    if (m_main_thread.is_current()) {
        quit();
    } else {
        (void)m_main_thread.post(quit);
    }
}

void App::save_window_state_at_exit() {
    QUOR_MAIN_THREAD_ONLY();
    if (!m_window_state || std::exchange(m_window_state_saved_at_exit, true)) return;
    if (auto saved = m_window_state->save_at_exit(); !saved) {
        log_line("Failed to save the window state: {}", saved.error());
    }
}

struct App::PageAsk {
    std::vector<std::weak_ptr<Window>> left;  // the next one last
    std::function<void(bool agreed)> answer;
};

void App::ask_pages_to_close(std::function<void(bool agreed)> answer) {
    auto ask = [this, answer = std::move(answer)]() mutable {
        // One quit asks at a time: a second Quit while a page's question is open waits for the
        // user's answer to the first.
        if (m_asking_pages) {
            answer(false);
            return;
        }
        auto asking = std::make_shared<PageAsk>();
        asking->answer = std::move(answer);
        {
            std::lock_guard lock(m_windows_mutex);
            for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
                asking->left.push_back(it->second);
            }
        }
        m_asking_pages = true;
        ask_next_page(asking);
    };
    if (m_main_thread.is_current()) {
        ask();
    } else {
        (void)m_main_thread.post(std::move(ask));
    }
}

void App::ask_next_page(const std::shared_ptr<PageAsk>& ask) {
    QUOR_MAIN_THREAD_ONLY();
    while (!ask->left.empty()) {
        auto window = ask->left.back().lock();
        ask->left.pop_back();
        if (!window) continue;
        // One question at a time, so the user is never asked by two windows at once.
        window->ask_page_to_close([this, ask](bool agreed) {
            if (agreed) {
                ask_next_page(ask);
                return;
            }
            m_asking_pages = false;
            ask->answer(false);
        });
        return;
    }
    m_asking_pages = false;
    ask->answer(true);
}

Result<void> App::add_capability(const CapabilityDocument& capability) {
    if (!m_context.authority) return unexpected("The application has no command authority");
    return m_context.authority->add_capability(capability);
}

Result<std::string> App::build_tray(TrayOptions options) {
    auto boxed = std::make_shared<TrayOptions>(std::move(options));
    return m_main_thread.query<std::string>(
        [this, boxed] { return m_trays->build(std::move(*boxed)); });
}

Result<void> App::remove_tray(std::string_view id) {
    return m_main_thread.query<void>([this, id = std::string(id)] { return m_trays->remove(id); });
}

std::optional<bool> App::tray_shows() const {
    QUOR_MAIN_THREAD_ONLY();
    return m_trays->shows();
}

void App::when_tray_known(std::function<void(bool shows)> answer) {
    QUOR_MAIN_THREAD_ONLY();
    m_trays->when_known(std::move(answer));
}

void App::startup_complete() {
    QUOR_MAIN_THREAD_ONLY();
    gdk_notify_startup_complete();
}

Result<Monitor> App::primary_monitor() {
    return m_main_thread.query<Monitor>([]() -> Result<Monitor> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return unexpected("There is no display");
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        // X servers without RandR primary (Xvfb) still have a first monitor.
        if (!monitor && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (!monitor) return unexpected("There is no primary monitor");
        const int scale = gdk_monitor_get_scale_factor(monitor);
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        return Monitor{static_cast<double>(scale),
                       PhysicalSize{static_cast<std::uint32_t>(area.width * scale),
                                    static_cast<std::uint32_t>(area.height * scale)}};
    });
}

WindowStatePlugin* App::window_state_plugin() {
    return m_window_state.get();
}
NotificationPlugin* App::notification_plugin() {
    return m_notifications.get();
}
OpenerPlugin* App::opener_plugin() {
    return m_opener.get();
}
ShellOpenPlugin* App::shell_open_plugin() {
    return m_shell_open.get();
}

Result<GlobalShortcutPlugin*> App::add_global_shortcut_plugin(GlobalShortcutHandler handler) {
    if (m_shortcuts) return unexpected("The global-shortcut plugin is added already");
    // keybinder grabs keys on an X display only; elsewhere (Wayland) the desktop binds them
    // through its portal.
    const bool x11 = m_main_thread
                         .query<bool>([]() -> Result<bool> {
                             GdkDisplay* display = gdk_display_get_default();
                             return display && GDK_IS_X11_DISPLAY(display);
                         })
                         .value_or(false);
    if (x11) {
        QUOR_TRY(plugin,
                 KeybinderGlobalShortcutPlugin::create(*this, m_main_thread, std::move(handler)));
        m_shortcuts = std::move(*plugin);
    } else {
        QUOR_TRY(plugin,
                 PortalGlobalShortcutPlugin::create(*this, m_main_thread, std::move(handler)));
        m_shortcuts = std::move(*plugin);
    }
    return m_shortcuts.get();
}

int App::run(const RunEventHandler& on_run_event) {
    QUOR_MAIN_THREAD_ONLY();
    m_on_run_event = &on_run_event;
    m_running = true;
    // A session that ends under the application takes the same road as the user's Quit, without
    // asking the pages: the session will not wait for an answer.
    auto session_end = std::make_unique<SessionEnd>([this](const std::string& cause) {
        log_line("Quitting: {}", cause);
        exit(0);
    });
    // The tray of the application context comes first; the set-up hook removes or replaces it.
    if (const auto& entry = m_context.tray_icon) {
        TrayOptions options;
        options.icon = entry->icon;
        if (auto built = m_trays->build(entry->id, std::move(options)); !built) {
            log_line("{}", built.error());
        }
    }
    // The set-up hook runs once the loop turns, as the first thing it does.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<App*>(data);
            if (self->m_hooks.setup) {
                auto ready = self->m_hooks.setup(*self);
                if (!ready) {
                    log_line("Failed to set up the application: {}", ready.error());
                    self->exit(1);
                    return G_SOURCE_REMOVE;
                }
            }
            if (!self->m_exit_status) {
                self->emit(RunEvent{RunEventKind::ready, std::nullopt, std::nullopt, std::nullopt});
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    if (!m_exit_status) gtk_main();
    m_running = false;
    // From here on a termination signal ends the process at once.
    session_end.reset();
    const int status = m_exit_status.value_or(0);
    emit(RunEvent{RunEventKind::exit, status, std::nullopt, std::nullopt});
    save_window_state_at_exit();  // in case the loop ended without an exit request
    m_main_thread.close();
    m_on_run_event = nullptr;
    return status;
}

void App::window_built(const std::string& label, GtkWindow* window,
                       const std::optional<LogicalSize>& minimum) {
    QUOR_MAIN_THREAD_ONLY();
    if (m_window_state) m_window_state->window_created(label, window, minimum);
}

void App::window_destroyed(const std::string& label) {
    bool last = false;
    {
        std::lock_guard lock(m_windows_mutex);
        m_windows.erase(label);
        last = m_windows.empty();
    }
    // The loop is not held open without windows: closing the last one ends the application.
    if (last && m_running) exit(0);
}

void App::deliver_window_event(Window& window, WindowEvent& event) {
    if (m_hooks.window_event) m_hooks.window_event(window, event);
    emit(RunEvent{RunEventKind::window_event, std::nullopt, window.label(), event.kind()});
}

void App::apply_theme(std::optional<Theme> theme) {
    QUOR_MAIN_THREAD_ONLY();
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    if (!m_initial_dark) {
        gboolean dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        m_initial_dark = dark != FALSE;
    }
    const bool dark = theme ? *theme == Theme::dark : *m_initial_dark;
    // Setting the property restyles every widget even when the value stays the same, which
    // takes tens of milliseconds: a page that reports its theme often would stall the main loop.
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if ((current != FALSE) == dark) return;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

bool App::may_notify(const std::string& label, const std::string& url) const {
    auto parsed = Url::parse(url);
    if (!parsed || !m_context.authority) return false;
    const std::string origin = parsed->origin();
    return origin != "null" &&
           m_context.authority->check("send_notification", {label, origin, false});
}

void App::bring_notifying_window_forward() {
    QUOR_MAIN_THREAD_ONLY();
    std::vector<std::shared_ptr<Window>> windows;
    {
        std::lock_guard lock(m_windows_mutex);
        for (const auto& [label, window] : m_windows) windows.push_back(window);
    }
    for (const auto& window : windows) {
        if (window->bring_forward_if_notifying()) return;
    }
}

std::vector<std::string> App::notifying_origins() {
    // Asked as a web process starts, before its window has navigated anywhere: the origins come
    // from the grants, for the labels of the windows there are.
    std::vector<std::string> labels;
    {
        std::lock_guard lock(m_windows_mutex);
        for (const auto& [label, window] : m_windows) labels.push_back(label);
    }
    std::vector<std::string> origins;
    if (!m_context.authority) return origins;
    for (const auto& label : labels) {
        for (auto& origin : m_context.authority->origins_allowed("send_notification", label)) {
            if (std::find(origins.begin(), origins.end(), origin) == origins.end()) {
                origins.push_back(std::move(origin));
            }
        }
    }
    return origins;
}

void App::emit(const RunEvent& event) {
    if (m_on_run_event && *m_on_run_event) (*m_on_run_event)(*this, event);
}

}  // namespace quor::shell::gtk
