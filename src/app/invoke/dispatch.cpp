/*
 * Routes page command calls by name to thirteen handlers and turns each Result into a resolve or a
 * reject of the call's reply. Each table entry has either a run function, whose result `answer`
 * delivers, or a start function that keeps a copy of the reply and answers it later from a
 * callback. dispatch_command picks the thread by the entry's Road. Pool and own-thread runs move
 * the whole call into shared ownership, so the task keeps its own copy after the main thread's
 * call is gone. Window and application both come from the call's window, so a windowless call
 * fails whichever one a command needs.
 */
#include "app/invoke/dispatch.hpp"

#include "app/invoke/application_commands.hpp"
#include "app/invoke/arguments.hpp"
#include "app/invoke/badges.hpp"
#include "app/invoke/download/download_file.hpp"
#include "app/invoke/notifications.hpp"
#include "app/invoke/records.hpp"
#include "app/invoke/view_commands.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <string_view>

namespace quor::invoke {
namespace {

using nlohmann::json;

// The two arguments a call brings itself rather than the page's argument object.
Result<std::shared_ptr<shell::Window>> calling_window(const shell::CommandCall& call) {
    // The error names the command, so the page can tell which call was refused.
    if (!call.window) {
        return unexpected(
            fmt::format("command {} needs a window, but it was called from a web "
                        "view without one",
                        call.name));
    }
    return call.window;
}
Result<shell::App*> application(const shell::CommandCall& call) {
    // Every web view of this shell belongs to a window, which knows its application.
    if (!call.window) return unexpected(fmt::format("command {} has no application", call.name));
    // Handing back a pointer is why callers write **app: once through the Result and once through
    // the pointer.
    return &call.window->app();
}

// A success resolves with the JSON value. A failure rejects with the error text unchanged.
void answer(const shell::CommandReply& reply, const Result<json>& result) {
    if (result) {
        reply.resolve(*result);
    } else {
        reply.reject(result.error());
    }
}

Result<json> run_download_file(const shell::CommandCall& call) {
    // The order of these steps decides which error a page sees: a missing window is reported
    // before any bad argument. `done` only marks success, and its value is not used.
    QUOR_TRY(window, calling_window(call));
    QUOR_TRY(app, application(call));
    QUOR_TRY(params, read_download_file_params(call.args, call.name));
    QUOR_TRY(done, download_file(**window, **app, *params));
    return json(nullptr);
}

Result<json> run_update_theme_mode(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    QUOR_TRY(mode, read_text(call.args, call.name, "mode"));
    update_theme_mode(**app, *mode);
    return json(nullptr);
}

// Arguments are checked here, before the service is started, so a bad call is rejected at once on
// the main thread.
Result<NotificationParams> read_send_notification(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    QUOR_TRY(window, calling_window(call));
    return read_notification_params(call.args, call.name);
}

// The notification service answers when it will: the reply waits for it, the main thread does not.
void start_send_notification(const shell::CommandCall& call) {
    auto params = read_send_notification(call);
    if (!params) {
        call.reply.reject(params.error());
        return;
    }
    // call.window can be dereferenced because read_send_notification has already rejected
    // windowless calls. The reply is captured by copy, so the callback still has it after this
    // call returns.
    send_notification(call.window->app(), call.window, *params,
                      [reply = call.reply](Result<NotificationOutcome> outcome) {
                          if (outcome) {
                              reply.resolve(write_notification_outcome(*outcome));
                          } else {
                              reply.reject(outcome.error());
                          }
                      });
}

Result<json> run_close_notification(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    QUOR_TRY(window, calling_window(call));
    QUOR_TRY(id, read_text(call.args, call.name, "id"));
    QUOR_TRY(closed, close_notification(**app, **window, *id));
    return json(nullptr);
}

Result<json> run_increment_dock_badge(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    QUOR_TRY(applied, increment_dock_badge(**app));
    return json(nullptr);
}

Result<json> run_set_dock_badge(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    // An absent count passes on as none, which set_dock_badge treats as removing the badge.
    QUOR_TRY(count, read_optional_integer(call.args, call.name, "count"));
    QUOR_TRY(applied, set_dock_badge(**app, *count));
    return json(nullptr);
}

Result<json> run_set_dock_badge_label(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    QUOR_TRY(label, read_optional_text(call.args, call.name, "label"));
    QUOR_TRY(applied, set_dock_badge_label(**app, *label));
    return json(nullptr);
}

Result<json> run_clear_dock_badge(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    QUOR_TRY(applied, clear_dock_badge(**app));
    return json(nullptr);
}

Result<json> run_set_zoom(const shell::CommandCall& call) {
    QUOR_TRY(window, calling_window(call));
    QUOR_TRY(percent, read_number(call.args, call.name, "percent"));
    QUOR_TRY(zoomed, set_zoom(**window, *percent));
    return json(nullptr);
}

Result<json> run_webview_navigate(const shell::CommandCall& call) {
    QUOR_TRY(window, calling_window(call));
    QUOR_TRY(action, read_text(call.args, call.name, "action"));
    QUOR_TRY(navigated, webview_navigate(**window, *action));
    return json(nullptr);
}

Result<json> run_set_title_bar_color(const shell::CommandCall& call) {
    QUOR_TRY(window, calling_window(call));
    // The channels are read in order, and the first one that fails rejects the call.
    QUOR_TRY(red, read_byte(call.args, call.name, "red"));
    QUOR_TRY(green, read_byte(call.args, call.name, "green"));
    QUOR_TRY(blue, read_byte(call.args, call.name, "blue"));
    set_title_bar_color(**window, *red, *green, *blue);
    return json(nullptr);
}

Result<json> run_quit_app(const shell::CommandCall& call) {
    QUOR_TRY(app, application(call));
    quit_app(**app);
    return json(nullptr);
}

// The file manager answers when it will: the reply waits for it, the main thread does not.
void start_reveal_download(const shell::CommandCall& call) {
    auto app = application(call);
    if (!app) {
        call.reply.reject(app.error());
        return;
    }
    // The reply is captured by copy, so it stays valid until the file manager's callback runs.
    reveal_download(**app, [reply = call.reply](Result<void> revealed) {
        if (revealed) {
            reply.resolve(nullptr);
        } else {
            reply.reject(revealed.error());
        }
    });
}

// Where a command runs.
enum class Road {
    in_place,    // on the main thread, answered before the call returns
    short_task,  // on a worker of the runtime's shared pool
    own_thread,  // on a thread of its own: it lasts as long as a server keeps it going
};

// One table row. Exactly one of `run` and `start` is set for each row; both rows with `start` are
// marked in_place.
struct Command {
    std::string_view name;
    // Returns the value to resolve with, or the error text to reject with.
    Result<json> (*run)(const shell::CommandCall& call);
    Road road;
    // Instead of `run`: starts in place on the main thread and answers the reply itself later.
    void (*start)(const shell::CommandCall& call) = nullptr;
};

// In the order the names are compared.
constexpr std::array<Command, 13> k_commands = {{
    {"download_file", run_download_file, Road::own_thread},
    {"send_notification", nullptr, Road::in_place, start_send_notification},
    {"close_notification", run_close_notification, Road::in_place},
    {"increment_dock_badge", run_increment_dock_badge, Road::in_place},
    {"set_dock_badge", run_set_dock_badge, Road::in_place},
    {"set_dock_badge_label", run_set_dock_badge_label, Road::in_place},
    {"clear_dock_badge", run_clear_dock_badge, Road::in_place},
    {"update_theme_mode", run_update_theme_mode, Road::short_task},
    {"set_zoom", run_set_zoom, Road::in_place},
    {"webview_navigate", run_webview_navigate, Road::in_place},
    {"set_title_bar_color", run_set_title_bar_color, Road::in_place},
    {k_quit_app_command, run_quit_app, Road::in_place},
    {"reveal_download", nullptr, Road::in_place, start_reveal_download},
}};

}  // namespace

bool dispatch_command(shell::CommandCall& call) {
    const auto command = std::find_if(k_commands.begin(), k_commands.end(),
                                      [&](const Command& c) { return c.name == call.name; });
    // An unknown name is answered here by no one: the call is left untouched for the shell.
    if (command == k_commands.end()) return false;

    // `start` is checked first, so for those rows the road is never looked at.
    if (command->start) {
        command->start(call);
        return true;
    }
    // Runs and answers on the main thread before dispatch_command returns.
    if (command->road == Road::in_place) {
        answer(call.reply, command->run(call));
        return true;
    }
    // The application is taken before the call is moved, since the moved-from call is not read
    // again. If it is missing, the reply is rejected here.
    auto app = application(call);
    if (!app) {
        call.reply.reject(app.error());
        return true;
    }
    // The whole call moves into the task; its arguments are read there.
    auto task = [owned = std::make_shared<shell::CommandCall>(std::move(call)),
                 run = command->run] { answer(owned->reply, run(*owned)); };
    // Only download_file gets a thread of its own; update_theme_mode goes to the shared pool.
    if (command->road == Road::own_thread) {
        (*app)->runtime().spawn_dedicated(std::move(task));
    } else {
        (*app)->runtime().spawn(std::move(task));
    }
    // True even for a rejected or still-running call: the name was handled here.
    return true;
}

}  // namespace quor::invoke
