// A small program on the GTK backend alone, for end-to-end tests of what the backend does by itself
// (windows, the command transport, downloads and process failures of the web-view layer) without
// the application's start-up logic.
//
//   quor-backend-probe --url URL [--download-dir DIR] [--data-dir DIR] [--grant ORIGIN]
//
// It opens one window "quor" on URL with the shell's page API, answers the command "probe_echo"
// with its arguments (granted to pages of ORIGIN only, default http://127.0.0.1:47651), and
// prints one line a event on standard output:
//   ready | page-load started|finished URL | command NAME ORIGIN | download PATH |
//   process-failed KIND | exit STATUS

#include "platform/webview.hpp"
#include "shell/builder.hpp"
#include "shell/command_authority.hpp"
#include "shell/permissions.hpp"
#include "util/embedded_resources.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace quor::embedded {
std::string_view quor_json() { return "{}"; }
std::string_view shell_conf_json() { return "{}"; }
}  // namespace quor::embedded

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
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
            (payload.event == shell::PageLoadEvent::started ? "started " : "finished ") + payload.url);
    });
    builder->invoke_handler([](shell::CommandCall& call) {
        say("command " + call.name + " " + call.origin);
        if (call.name != "probe_echo") return false;
        call.reply.resolve(nlohmann::json{{"args", call.args}, {"origin", call.origin}});
        return true;
    });
    builder->setup([&](shell::App& app) -> Result<void> {
        shell::WindowOptions options;
        options.label = "quor";
        options.url = shell::ExternalUrl{"about:blank"};
        options.data_directory = data_dir;
        options.file_drop_handler_enabled = false;
        options.inner_size = shell::LogicalSize{800, 600};
        auto window = app.create_window(std::move(options));
        if (!window) return unexpected(window.error());
        return (*window)->with_webview([url, download_dir](platform::WebView& view) {
            (void)view.add_download_starting([download_dir](platform::WebView&,
                                                            platform::DownloadStartingEventArgs& args) {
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
                say("download " + target.string());
            });
            (void)view.add_process_failed([](platform::WebView&, platform::ProcessFailedKind kind) {
                say("process-failed " + std::to_string(static_cast<int>(kind)));
            });
            (void)view.navigate(url);
        });
    });
    // The application's own command, granted to one remote origin, checked like the real program's.
    constexpr std::string_view k_commands[] = {"probe_echo"};
    shell::PermissionManifests manifests = shell::shell_manifests();
    manifests.emplace(shell::k_app_manifest_name, shell::make_app_manifest(k_commands));
    auto authority = std::make_shared<shell::CommandAuthority>(manifests, shell::ResolvedCapabilities{}, true);
    shell::CapabilityDocument grant;
    grant.identifier = "probe-origin";
    grant.local = false;
    grant.webviews = {"quor"};
    grant.remote_urls = {granted_origin + "/*"};
    grant.permissions = {"allow-probe-echo"};
    if (auto added = authority->add_capability(grant); !added) {
        say("capability-failed " + added.error());
        return 1;
    }

    shell::Context context;
    context.authority = authority;
    context.product_name = "probe";
    context.identifier = "com.quor.probe";
    context.page_api_scripts = {*embedded::resource("src/shell/scripts/page_api.js")};
    auto built = builder->build(std::move(context));
    if (!built) {
        say("build-failed " + built.error());
        return 1;
    }
    const int status = (*built)->run([](shell::App&, const shell::RunEvent& event) {
        if (event.kind == shell::RunEventKind::ready) say("ready");
    });
    say("exit " + std::to_string(status));
    return status;
}
