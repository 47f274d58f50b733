// A small program on the GTK backend alone, for end-to-end tests of what the backend does by itself
// (windows, the command transport, downloads and process failures of the web-view layer) without
// the application's start-up logic.
//
//   quor-backend-probe --url URL [--download-dir DIR] [--data-dir DIR] [--grant ORIGIN]
//
// It opens one window "quor" on URL with the shell's page API and answers these commands, granted
// to pages of ORIGIN only (default http://127.0.0.1:47651):
//   probe_echo        its arguments and the caller's origin
//   probe_inspect     from a worker thread: the window's URL and the cookie names for {url}
//   probe_close       asks the calling window to close (the first request is prevented)
//   probe_quit_during_task  starts a worker task that sleeps {ms} and then asks the window for its
//                     URL, and ends the application as soon as the task runs
//   probe_contract    opens a window "contract" and closes it; once it is gone, runs the window
//                     contract (tests/support/window_contract.hpp) on it from the main thread and
//                     from a worker
//   probe_live_contract  runs the live-window cases of that contract on the calling window, from
//                     the main thread and then from a worker
// Pages may open new windows: each gets a window "popup-N" of the backend, made for the page.
// It prints one line a event on standard output:
//   ready | page-load started|finished URL | command NAME ORIGIN | download PATH |
//   download-ended PATH |
//   process-failed KIND | window-event KIND LABEL | task-finished ANSWER |
//   contract main-thread|worker kept|VIOLATIONS |
//   live-contract main-thread|worker kept|VIOLATIONS | exit STATUS

#include "platform/webview.hpp"
#include "probe_support.hpp"
#include "shell/builder.hpp"
#include "shell/command_authority.hpp"
#include "shell/permissions.hpp"
#include "support/window_contract.hpp"
#include "util/embedded_resources.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using quor::probe::say;

// "kept", or the cases that broke the contract.
std::string outcome_of(const std::vector<std::string>& violations) {
    if (violations.empty()) return "kept";
    std::string outcome;
    for (const auto& violation : violations) outcome += (outcome.empty() ? "" : "; ") + violation;
    return outcome;
}

std::string contract_outcome(quor::shell::Window& gone) {
    return outcome_of(quor::contract::gone_window_violations(gone));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quor;
    std::string url = "about:blank";
    std::filesystem::path download_dir;
    std::optional<std::filesystem::path> data_dir;
    std::string granted_origin = "http://127.0.0.1:47651";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--url") == 0) url = argv[i + 1];
        if (std::strcmp(argv[i], "--download-dir") == 0) download_dir = argv[i + 1];
        if (std::strcmp(argv[i], "--data-dir") == 0) data_dir = std::filesystem::path(argv[i + 1]);
        if (std::strcmp(argv[i], "--grant") == 0) granted_origin = argv[i + 1];
    }

    auto builder = shell::make_builder(argc, argv);
    builder->on_page_load([](shell::Window&, const shell::PageLoadPayload& payload) {
        say(std::string("page-load ") +
            (payload.event == shell::PageLoadEvent::started ? "started " : "finished ") +
            payload.url);
    });
    std::shared_ptr<shell::App> running;
    std::shared_ptr<shell::Window> contract_window;  // kept past its closing, as callers keep one
    builder->invoke_handler([&running, &contract_window, &data_dir](shell::CommandCall& call) {
        say("command " + call.name + " " + call.origin);
        if (call.name == "probe_echo") {
            call.reply.resolve(nlohmann::json{{"args", call.args}, {"origin", call.origin}});
            return true;
        }
        if (call.name == "probe_inspect" && call.window) {
            // Both queries wait for the main thread, so they must come from a worker.
            running->runtime().spawn([window = call.window, reply = call.reply,
                                      target = call.args.value("url", std::string())] {
                auto shown = window->url();
                auto cookies = window->cookies_for_url(target);
                if (!shown || !cookies) {
                    reply.reject(!shown ? shown.error() : cookies.error());
                    return;
                }
                nlohmann::json names = nlohmann::json::array();
                for (const auto& cookie : *cookies)
                    names.push_back(cookie.name + "=" + cookie.value);
                reply.resolve(nlohmann::json{{"url", *shown}, {"cookies", names}});
            });
            return true;
        }
        if (call.name == "probe_quit_during_task" && call.window) {
            const auto sleep = std::chrono::milliseconds(call.args.value("ms", 0));
            // The task must be running when the application ends: one still queued never runs.
            auto started = std::make_shared<std::promise<void>>();
            running->runtime().spawn([window = call.window, sleep, started] {
                started->set_value();
                std::this_thread::sleep_for(sleep);
                auto shown = window->url();
                say("task-finished " + (shown ? *shown : shown.error()));
            });
            started->get_future().wait();
            running->exit(0);
            call.reply.resolve(nullptr);
            return true;
        }
        if (call.name == "probe_contract") {
            shell::WindowOptions options;
            options.label = "contract";
            options.url = shell::ExternalUrl{"about:blank"};
            options.data_directory = data_dir;
            options.file_drop_handler_enabled = false;
            auto made = running->create_window(std::move(options));
            if (!made) {
                call.reply.reject(made.error());
                return true;
            }
            contract_window = *made;
            if (auto asked = (*made)->request_close(); !asked) {
                call.reply.reject(asked.error());
                return true;
            }
            call.reply.resolve(nullptr);
            return true;
        }
        if (call.name == "probe_live_contract" && call.window) {
            say("live-contract main-thread " +
                outcome_of(contract::live_window_violations(*call.window)));
            running->runtime().spawn([window = call.window, reply = call.reply] {
                say("live-contract worker " +
                    outcome_of(contract::live_window_violations(*window)));
                reply.resolve(nullptr);
            });
            return true;
        }
        if (call.name == "probe_close" && call.window) {
            auto asked = call.window->request_close();
            if (asked)
                call.reply.resolve(nullptr);
            else
                call.reply.reject(asked.error());
            return true;
        }
        return false;
    });
    int close_requests = 0;
    builder->on_window_event([&close_requests, &running, &contract_window](
                                 shell::Window& window, shell::WindowEvent& event) {
        const bool close = event.kind() == shell::WindowEventKind::close_requested;
        const bool contract = window.label() == "contract";
        if (close && !contract && ++close_requests == 1) event.prevent_close();
        if (contract && event.kind() == shell::WindowEventKind::destroyed) {
            say("contract main-thread " + contract_outcome(window));
            running->runtime().spawn(
                [gone = contract_window] { say("contract worker " + contract_outcome(*gone)); });
        }
        if (close || event.kind() == shell::WindowEventKind::destroyed) {
            say(std::string("window-event ") + (close ? "close-requested " : "destroyed ") +
                window.label() + (event.close_prevented() ? " prevented" : ""));
        }
    });
    int popups = 0;
    builder->setup([&](shell::App& app) -> Result<void> {
        running = app.shared_from_this();
        shell::WindowOptions options;
        options.label = "quor";
        options.url = shell::ExternalUrl{"about:blank"};
        options.data_directory = data_dir;
        options.file_drop_handler_enabled = false;
        options.inner_size = shell::LogicalSize{800, 600};
        options.new_window_handler =
            [&app, &popups](const std::string& requested,
                            const shell::NewWindowFeatures& features) -> shell::NewWindowResponse {
            shell::WindowOptions popup;
            popup.label = "popup-" + std::to_string(++popups);
            popup.url = shell::ExternalUrl{requested};
            popup.opener = features.opener;
            popup.inner_size = shell::LogicalSize{640, 480};
            auto made = app.create_window(std::move(popup));
            if (!made) {
                say("popup-failed " + made.error());
                return shell::NewWindowDeny{};
            }
            return shell::NewWindowCreate{*made};
        };
        auto window = app.create_window(std::move(options));
        if (!window) return unexpected(window.error());
        return (*window)->with_webview([url, download_dir](platform::WebView& view) {
            (void)view.add_download_starting(
                [download_dir](platform::WebView&, platform::DownloadStartingEventArgs& args) {
                    auto proposed = args.result_file_path();
                    if (!proposed || download_dir.empty()) {
                        (void)args.put_cancel(true);
                        say("download cancelled");
                        return;
                    }
                    auto target = download_dir / proposed->filename();
                    (void)args.put_result_file_path(target);
                    (void)args.put_handled(false);
                    (void)args.put_cancel(false);
                    args.download_operation()->add_ended(
                        [target] { say("download-ended " + target.string()); });
                    say("download " + target.string());
                });
            (void)view.add_process_failed([](platform::WebView&, platform::ProcessFailedKind kind) {
                say("process-failed " + std::to_string(static_cast<int>(kind)));
            });
            (void)view.navigate(url);
        });
    });
    // The application's own command, granted to one remote origin, checked like the real program's.
    constexpr std::string_view k_commands[] = {"probe_echo",     "probe_inspect",
                                               "probe_close",    "probe_quit_during_task",
                                               "probe_contract", "probe_live_contract"};
    shell::PermissionManifests manifests = shell::shell_manifests();
    manifests.emplace(shell::k_app_manifest_name, shell::make_app_manifest(k_commands));
    auto authority =
        std::make_shared<shell::CommandAuthority>(manifests, shell::ResolvedCapabilities{}, true);
    shell::CapabilityDocument grant;
    grant.identifier = "probe-origin";
    grant.local = false;
    grant.webviews = {"quor"};
    grant.remote_urls = {granted_origin + "/*"};
    grant.permissions = {"allow-probe-echo",     "allow-probe-inspect",
                         "allow-probe-close",    "allow-probe-quit-during-task",
                         "allow-probe-contract", "allow-probe-live-contract"};
    if (auto added = authority->add_capability(grant); !added) {
        say("capability-failed " + added.error());
        return 1;
    }

    shell::Context context;
    context.authority = authority;
    context.product_name = "probe";
    context.identifier = "com.quor.probe";
    context.page_api_scripts = {*embedded::resource("src/shell/scripts/page_api.js")};
    return probe::build_and_run(*builder, std::move(context));
}
