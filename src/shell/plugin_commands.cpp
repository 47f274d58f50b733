// The commands the shell's own plugins answer for pages. Each reads its arguments from the call's
// argument object and answers the reply once.

#include "shell/app.hpp"
#include "shell/command_router.hpp"
#include "shell/runtime.hpp"
#include "shell/state_store.hpp"

#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

namespace quor::shell {

namespace {

using nlohmann::json;

// Settles the reply from a result: a value resolves with it, and an error rejects with its
// message.
void answer(const CommandReply& reply, const Result<json>& result) {
    if (result)
        reply.resolve(*result);
    else
        reply.reject(result.error());
}

// A void success still settles the reply, resolving with null.
void answer(const CommandReply& reply, const Result<void>& result) {
    if (result)
        reply.resolve(nullptr);
    else
        reply.reject(result.error());
}

// Reads one required argument. A bool must be a JSON boolean and any other T must be a JSON
// string. If args is not an object or lacks the key, the error is the "missing required key"
// message. A wrong type names the key, the command and the expected kind, e.g. "invalid args
// `value` for command `plugin:window|set_title`: expected a string".
template <class T>
Result<T> argument(const CommandCall& call, const char* key) {
    const auto invalid = [&](std::string_view why) {
        return unexpected(
            fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, why));
    };
    if (!call.args.is_object() || !call.args.contains(key)) {
        return unexpected(fmt::format("command {} missing required key {}", call.name, key));
    }
    const auto& value = call.args.at(key);
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return invalid("expected a boolean");
    } else {
        if (!value.is_string()) return invalid("expected a string");
    }
    return value.get<T>();
}

// Any theme other than dark is reported as "light".
Result<json> theme_name(Result<Theme> theme) {
    if (!theme) return unexpected(theme.error());
    return json(*theme == Theme::dark ? "dark" : "light");
}

Result<json> as_json(Result<bool> value) {
    if (!value) return unexpected(value.error());
    return json(*value);
}

Result<json> as_json(Result<void> value) {
    if (!value) return unexpected(value.error());
    return json(nullptr);
}

using WindowCommand = std::function<Result<json>(Window&, const CommandCall&)>;

// The table is built once, on first use. Its keys are the command names after "plugin:window|",
// and std::less<> lets find() take a string_view directly.
const std::map<std::string, WindowCommand, std::less<>>& window_commands() {
    static const std::map<std::string, WindowCommand, std::less<>> commands = {
        {"close", [](Window& w, const CommandCall&) { return as_json(w.request_close()); }},
        {"start_dragging",
         [](Window& w, const CommandCall&) { return as_json(w.start_dragging()); }},
        {"toggle_maximize",
         [](Window& w, const CommandCall&) {
             // Toggling reads the current state first, so if that read fails the call is rejected
             // and the window is left unchanged.
             auto maximized = w.is_maximized();
             if (!maximized) return Result<json>(unexpected(maximized.error()));
             return as_json(*maximized ? w.unmaximize() : w.maximize());
         }},
        {"maximize", [](Window& w, const CommandCall&) { return as_json(w.maximize()); }},
        {"unmaximize", [](Window& w, const CommandCall&) { return as_json(w.unmaximize()); }},
        {"is_maximized", [](Window& w, const CommandCall&) { return as_json(w.is_maximized()); }},
        {"minimize", [](Window& w, const CommandCall&) { return as_json(w.minimize()); }},
        {"unminimize", [](Window& w, const CommandCall&) { return as_json(w.unminimize()); }},
        {"is_minimized", [](Window& w, const CommandCall&) { return as_json(w.is_minimized()); }},
        {"show", [](Window& w, const CommandCall&) { return as_json(w.show()); }},
        {"hide", [](Window& w, const CommandCall&) { return as_json(w.hide()); }},
        {"is_visible", [](Window& w, const CommandCall&) { return as_json(w.is_visible()); }},
        {"set_focus", [](Window& w, const CommandCall&) { return as_json(w.set_focus()); }},
        {"is_fullscreen", [](Window& w, const CommandCall&) { return as_json(w.is_fullscreen()); }},
        {"theme", [](Window& w, const CommandCall&) { return theme_name(w.theme()); }},
        {"set_fullscreen",
         [](Window& w, const CommandCall& call) {
             // The value must be a JSON boolean; for example {"value": "true"} is rejected with
             // "expected a boolean".
             auto value = argument<bool>(call, "value");
             if (!value) return Result<json>(unexpected(value.error()));
             return as_json(w.set_fullscreen(*value));
         }},
        {"set_resizable",
         [](Window& w, const CommandCall& call) {
             auto value = argument<bool>(call, "value");
             if (!value) return Result<json>(unexpected(value.error()));
             return as_json(w.set_resizable(*value));
         }},
        {"set_title",
         [](Window& w, const CommandCall& call) {
             auto value = argument<std::string>(call, "value");
             if (!value) return Result<json>(unexpected(value.error()));
             return as_json(w.set_title(*value));
         }},
    };
    return commands;
}

// Returns false only for a command missing from the table, so the caller can route the call
// elsewhere. A known command always gets a reply, which is a rejection when no window made the
// call.
bool run_window_command(std::string_view command, CommandCall& call) {
    const auto& commands = window_commands();
    auto it = commands.find(command);
    if (it == commands.end()) return false;
    if (!call.window) {
        call.reply.reject(fmt::format("Command {} was not called from a window", call.name));
        return true;
    }
    answer(call.reply, it->second(*call.window, call));
    return true;
}

// The links pages open outside without their user (the site's own window.open of another site):
// a few a second, for all windows together, so a page (or a pop-up of the site gone wrong) cannot
// open a flood of browser tabs.
class UnpressedOpens {
  public:
    // At most three opens in any one-second span. The limit is shared by all windows, because the
    // app state holds a single instance.
    static constexpr std::size_t k_per_second = 3;

    bool take(Runtime::Clock::time_point now) {
        std::lock_guard lock(m_mutex);
        // Drops timestamps that are a second or more old. Example: after opens at 0.0, 0.4 and 0.9
        // s, an open at 0.95 s is refused. An open at 1.0 s first drops 0.0 and is then accepted.
        while (!m_opened.empty() && now - m_opened.front() >= std::chrono::seconds(1)) {
            m_opened.pop_front();
        }
        if (m_opened.size() >= k_per_second) return false;
        m_opened.push_back(now);
        return true;
    }

  private:
    std::mutex m_mutex;
    std::deque<Runtime::Clock::time_point> m_opened;
};

bool take_unpressed_open(App& app) {
    auto opens = app.state().find<UnpressedOpens>();
    if (!opens) {
        app.state().manage(std::make_shared<UnpressedOpens>());
        opens = app.state().find<UnpressedOpens>();
    }
    return opens && opens->take(app.runtime().now());
}

bool run_shell_command(App& app, std::string_view command, CommandCall& call) {
    auto* plugin = app.shell_open_plugin();
    // Any command other than open, or an app without the shell-open plugin, returns false and
    // leaves the call unanswered here.
    if (command != "open" || !plugin) return false;
    auto path = argument<std::string>(call, "path");
    if (!path) {
        call.reply.reject(path.error());
        return true;
    }
    // A page opens links outside by itself (the site's own window.open of another site) or for
    // its user's click, and passes on the links of its frames only while its user acts. One press
    // opens one link then, so a frame cannot turn one click into many browser tabs.
    if (call.user_activation &&
        (!call.window || !call.window->take_user_gesture(GestureUse::outside_link))) {
        // A call with user activation but no window is refused as well, since there is no gesture
        // to take.
        call.reply.reject(fmt::format(
            "Refused to open {}: the user's click or key press opened a link already", *path));
        return true;
    }
    // Opens made without user activation draw on the shared per-second limit instead of a gesture.
    if (!call.user_activation && !take_unpressed_open(app)) {
        call.reply.reject(
            fmt::format("Refused to open {}: the page opened {} links this second without its user",
                        *path, UnpressedOpens::k_per_second));
        return true;
    }
    answer(call.reply, plugin->open(*path));
    return true;
}

// Notifications are always permitted: the user installed the application to get them.
bool run_notification_command(App& app, std::string_view command, CommandCall& call) {
    auto* plugin = app.notification_plugin();
    if (!plugin) return false;
    if (command == "is_permission_granted") {
        call.reply.resolve(true);
    } else if (command == "request_permission" || command == "permission_state") {
        call.reply.resolve("granted");
    } else if (command == "notify") {
        // If the options key is absent it defaults to an empty object. If args is not an object,
        // options become null and are rejected below like any other non-object.
        const json options =
            call.args.is_object() ? call.args.value("options", json::object()) : json();
        if (!options.is_object()) {
            call.reply.reject(fmt::format(
                "invalid args `options` for command `{}`: expected an object", call.name));
            return true;
        }
        Notification notification;
        // A missing or non-string field reads as an empty string, so {"title": 5} shows an empty
        // title.
        const auto text = [&](const char* key) {
            const auto it = options.find(key);
            return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        notification.title = text("title");
        notification.body = text("body");
        notification.icon = text("icon");
        // The sound is set only when it is non-empty, so an empty string leaves the field as it
        // was default-constructed.
        if (auto sound = text("sound"); !sound.empty()) notification.sound = sound;
        // The reply is copied into the callback and settled once the plugin reports the outcome,
        // which may be after this function returns.
        plugin->show(notification,
                     [reply = call.reply](Result<void> shown) { answer(reply, shown); });
    } else {
        // Any other notification command returns false, leaving the call for the caller to route.
        return false;
    }
    return true;
}

}  // namespace

// Splits a name such as "plugin:window|set_title" at the first '|' into plugin "window" and
// command "set_title". True means the call was answered here or will be answered by a callback;
// false means no plugin here took it.
bool run_plugin_command(App& app, CommandCall& call) {
    std::string_view name = call.name;
    if (!name.starts_with("plugin:")) return false;
    name.remove_prefix(7);
    const auto bar = name.find('|');
    if (bar == std::string_view::npos) return false;
    const auto plugin = name.substr(0, bar);
    const auto command = name.substr(bar + 1);
    // Calls are routed by plugin name. The shell and notification commands also need their plugin
    // to be present on the app.
    if (plugin == "window") return run_window_command(command, call);
    if (plugin == "shell") return run_shell_command(app, command, call);
    if (plugin == "notification") return run_notification_command(app, command, call);
    return false;
}

}  // namespace quor::shell
