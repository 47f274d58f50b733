// A small program on the GTK backend alone, for end-to-end tests of the desktop services (single
// instance, window state, tray, notifications, shell open, opener, global shortcut) without the
// application's start-up logic.
//
//   quor-services-probe [--identifier ID] [--single-instance] [--window-state FLAGS]
//                       [--notify TITLE BODY SOUND|-] [--shell-open URL]... [--reveal PATH]
//                       [--shortcut TEXT] [--tray] [--quit]
//
// It opens one window "quor" (800x600 on about:blank), then runs the actions in this order from a
// worker thread and prints one line per result on standard output:
//   window XID | notify ok|error TEXT | shell-open URL ok|error TEXT | reveal ok|error TEXT |
//   shortcut ok|error TEXT | tray ok ID | tray error TEXT | actions-done
// and, as things happen: ready | second-instance {"args":[...],"cwd":"..."} |
//   shortcut pressed|released KEY | exit STATUS
// With --quit it exits once the actions are done (saving the window state as any exit does).

#include "probe_support.hpp"
#include "shell/builder.hpp"
#include "shell/command_authority.hpp"
#include "shell/permissions.hpp"
#include "util/embedded_resources.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using quor::probe::say;

std::string outcome(const quor::Result<void>& result) {
    return result ? "ok" : "error " + result.error();
}

struct Options {
    std::string identifier = "com.quor.services";
    bool single_instance = false;
    std::optional<std::uint32_t> window_state;
    std::optional<quor::shell::Notification> notification;
    std::vector<std::string> shell_open;
    std::optional<std::string> reveal;
    std::optional<std::string> shortcut;
    bool tray = false;
    bool quit = false;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (flag == "--identifier") options.identifier = next();
        if (flag == "--single-instance") options.single_instance = true;
        if (flag == "--window-state")
            options.window_state = static_cast<std::uint32_t>(std::stoul(next()));
        if (flag == "--notify") {
            quor::shell::Notification notification;
            notification.title = next();
            notification.body = next();
            if (auto sound = next(); sound != "-") notification.sound = sound;
            options.notification = notification;
        }
        if (flag == "--shell-open") options.shell_open.push_back(next());
        if (flag == "--reveal") options.reveal = next();
        if (flag == "--shortcut") options.shortcut = next();
        if (flag == "--tray") options.tray = true;
        if (flag == "--quit") options.quit = true;
    }
    return options;
}

void run_actions(quor::shell::App& app, const Options& options) {
    using namespace quor;
    if (auto window = app.get_window("quor")) {
        if (auto handle = window->native_handle()) say("window " + std::to_string(handle->value));
    }
    if (options.notification) {
        std::promise<Result<void>> shown;
        app.notification_plugin()->show(
            *options.notification, [&shown](Result<void> outcome) { shown.set_value(outcome); });
        say("notify " + outcome(shown.get_future().get()));
    }
    for (const auto& url : options.shell_open) {
        say("shell-open " + url + " " + outcome(app.shell_open_plugin()->open(url)));
    }
    if (options.reveal) {
        std::promise<Result<void>> revealed;
        app.opener_plugin()->reveal_item_in_dir(
            *options.reveal, [&revealed](Result<void> outcome) { revealed.set_value(outcome); });
        say("reveal " + outcome(revealed.get_future().get()));
    }
    if (options.shortcut) {
        auto parsed = shell::parse_shortcut(*options.shortcut);
        auto plugin = app.add_global_shortcut_plugin(
            [](shell::App&, const shell::Shortcut& shortcut, shell::ShortcutState state) {
                say(std::string("shortcut ") +
                    (state == shell::ShortcutState::pressed ? "pressed " : "released ") +
                    shortcut.key);
            });
        if (!parsed) {
            say("shortcut error " + parsed.error());
        } else if (!plugin) {
            say("shortcut error " + plugin.error());
        } else {
            say("shortcut " + outcome((*plugin)->register_shortcut(*parsed)));
        }
    }
    if (options.tray) {
        shell::TrayOptions tray;
        tray.menu = {{"show", "Show"}, {"quit", "Quit"}};
        tray.icon = app.default_window_icon();
        auto built = app.build_tray(std::move(tray));
        say(built ? "tray ok " + *built : "tray error " + built.error());
    }
    say("actions-done");
    if (options.quit) app.exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quor;
    const Options options = parse(argc, argv);

    auto builder = shell::make_builder(argc, argv);
    if (options.window_state) {
        shell::WindowStatePluginSpec spec;
        spec.state_flags = *options.window_state;
        builder->plugin(spec);
    }
    builder->plugin(shell::NotificationPluginSpec{});
    builder->plugin(shell::ShellOpenPluginSpec{});
    builder->plugin(shell::OpenerPluginSpec{});
    if (options.single_instance) {
        builder->plugin(shell::SingleInstancePluginSpec{
            [](shell::App&, const std::vector<std::string>& args, const std::string& cwd) {
                say("second-instance " + nlohmann::json{{"args", args}, {"cwd", cwd}}.dump());
            }});
    }
    builder->setup([&options](shell::App& app) -> Result<void> {
        shell::WindowOptions window;
        window.label = "quor";
        window.inner_size = shell::LogicalSize{800, 600};
        auto made = app.create_window(std::move(window));
        if (!made) return unexpected(made.error());
        // The services are called from a worker, as the program's commands call them.
        app.runtime().spawn([&app, &options] { run_actions(app, options); });
        return {};
    });

    shell::Context context;
    context.authority = std::make_shared<shell::CommandAuthority>(
        shell::shell_manifests(), shell::ResolvedCapabilities{}, true);
    context.product_name = "services probe";
    context.identifier = options.identifier;
    return probe::build_and_run(*builder, std::move(context));
}
