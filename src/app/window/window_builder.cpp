#include "app/window/window_builder.hpp"

#include "app/window/main_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/config/window_config_writer.hpp"
#include "app/invoke/application_commands.hpp"
#include "app/invoke/download/native_downloads.hpp"
#include "app/window/browser_arguments.hpp"
#include "app/window/last_url.hpp"
#include "app/window/new_windows.hpp"
#include "app/window/page_scripts.hpp"
#include "app/window/webview_hooks.hpp"
#include "app/window/window_size.hpp"
#include "shell/context.hpp"
#include "util/authority_host.hpp"
#include "util/log.hpp"
#include "util/url.hpp"

namespace quor {

namespace {

// All windows share one browser profile, named after the product.
Result<std::filesystem::path> webview_data_folder(shell::App& app,
                                                  const ShellConfig& shell_config) {
    auto config_dir = app.paths().config_dir();
    if (!config_dir)
        return unexpected(fmt::format("Failed to resolve config dir: {}", config_dir.error()));
    const std::filesystem::path folder = *config_dir / shell_config.product_name.value_or("quor");
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            return unexpected(
                fmt::format("Can't create dir {}: {}", folder.string(), error.message()));
        }
    }
    return folder;
}

std::optional<Url> parsed_proxy(const QuorConfig& config) {
    if (config.proxy_url.empty()) return std::nullopt;
    auto url = Url::parse(config.proxy_url);
    if (!url) return std::nullopt;
    return *url;
}

std::string browser_arguments(const WindowConfig& window, const std::optional<Url>& proxy) {
    BrowserArgumentOptions options{window.ignore_certificate_errors, window.enable_wasm,
                                   std::nullopt};
    if (proxy && !proxy->host().empty()) {
        options.proxy =
            ProxyEndpoint{proxy->scheme(), authority_host(proxy->host()), proxy->port()};
    }
    return webview_browser_arguments(options);
}

std::optional<shell::Monitor> primary_monitor(shell::App& app) {
    auto monitor = app.primary_monitor();
    if (!monitor) return std::nullopt;
    return *monitor;
}

// The dimensions set are taken as they are, in logical pixels. A dimension left at 0 stays free
// (0: no minimum of its own): taking the window's starting size instead would keep the user
// from ever making the window smaller that way.
std::optional<shell::LogicalSize> minimum_size(const WindowConfig& window) {
    if (window.min_width <= 0 && window.min_height <= 0) return std::nullopt;
    return shell::LogicalSize{std::max(window.min_width, 0.0), std::max(window.min_height, 0.0)};
}

bool is_http_or_https(const Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

}  // namespace

std::optional<std::string> deferred_target(const shell::WebViewUrl& url) {
    const std::string& text = std::holds_alternative<shell::ExternalUrl>(url)
                                  ? std::get<shell::ExternalUrl>(url).url
                                  : std::get<shell::AppPath>(url).path;
    auto parsed = Url::parse(text);
    if (!parsed || !is_http_or_https(*parsed)) return std::nullopt;
    return parsed->to_string();
}

Result<std::shared_ptr<shell::Window>> build_configured_window(shell::App& app,
                                                               const QuorConfig& config,
                                                               const ShellConfig& shell_config,
                                                               const std::string& label) {
    if (config.windows.empty()) return unexpected(k_no_window_configuration);
    const WindowConfig& first = config.windows.front();
    if (first.url_type != "web" && first.url_type != "local") {
        return unexpected(
            fmt::format("url_type must be 'web' or 'local', got '{}'", first.url_type));
    }
    // Both kinds start as an app path; build_window tells a web address from a local page.
    return build_window(app, config, shell_config,
                        WindowRequest{shell::AppPath{first.url}, std::nullopt, label, false});
}

Result<std::shared_ptr<shell::Window>> build_window(shell::App& app, const QuorConfig& config,
                                                    const ShellConfig& shell_config,
                                                    WindowRequest request) {
    QUOR_TRY(data_folder, webview_data_folder(app, shell_config));
    if (config.windows.empty()) return unexpected(k_no_window_configuration);
    const WindowConfig& first = config.windows.front();

    if (request.label == k_main_window_label && should_restore_last_url(first)) {
        if (auto restored = restored_last_url(app, config)) {
            request.url = shell::ExternalUrl{restored->to_string()};
        }
    }

    // A page's new window shows what the engine requested for it (a form's POST, with its body
    // and Referer) in the view related to its opener; loading the address afresh would replace
    // that with a bare GET.
    const bool engine_loads = request.features && request.features->opener;
    std::optional<std::string> target = engine_loads ? std::nullopt : deferred_target(request.url);

    shell::WindowOptions options;
    options.label = request.label;
    // No page of the site loads before native downloads are wired: the web view starts blank and
    // the download callback navigates it.
    options.url = target ? shell::WebViewUrl(shell::ExternalUrl{"about:blank"}) : request.url;
    options.title = first.title ? *first.title : shell_config.product_name.value_or("");
    options.visible = request.visible;
    options.user_agent = config.user_agent.for_this_platform();
    options.resizable = first.resizable;
    options.maximized = first.maximize;
    const shell::LogicalSize inner_size =
        fit_inner_size(first.width, first.height, primary_monitor(app));
    options.inner_size = inner_size;
    options.always_on_top = first.always_on_top;
    options.always_on_bottom = false;
    options.incognito = first.incognito;
    options.fullscreen = first.fullscreen;
    options.min_inner_size = minimum_size(first);
    options.file_drop_handler_enabled = false;
    options.new_window_handler =
        new_window_handler(app, copy_quor_config(config), shell_config, first.new_window);
    options.page_scripts =
        window_page_scripts(configuration_script(write_window_config(first)), first.enable_find);
    const std::optional<Url> proxy = parsed_proxy(config);
    options.additional_browser_args = browser_arguments(first, proxy);
    if (proxy) options.proxy_url = proxy->to_string();
    options.data_directory = *data_folder;
    if (first.dark_mode) options.theme = shell::Theme::dark;
    options.decorations = !first.hide_window_decorations;
    if (request.features) {
        if (request.features->size) options.inner_size = request.features->size;
        options.position = request.features->position;
        options.opener = request.features->opener;
        options.focused = true;
    }
    options.navigation_handler = [](const std::string&) { return true; };
    // The configured site's documents and the application's own may download on their own; any
    // other document only when its user presses in it.
    options.trusted_download_document = [config = std::make_shared<const QuorConfig>(
                                             copy_quor_config(config))](const std::string& url) {
        auto parsed = Url::parse(url);
        if (!parsed) return false;
        const auto own = Url::parse(shell::local_url("/"));
        return (own && parsed->origin() == own->origin()) || is_configured_origin(*config, *parsed);
    };
    if (!first.disabled_web_shortcuts) {
        options.document_keys = shell::DocumentKeys{[&app] { invoke::quit_app(app); }};
    }

    QUOR_TRY(built, app.create_window(std::move(options)));
    std::shared_ptr<shell::Window> window = *built;

    const bool autosave = first.password_autosave && !first.incognito;
    if (auto handed = window->with_webview(
            [autosave](platform::WebView& webview) { apply_password_autosave(webview, autosave); });
        !handed) {
        log_line("Failed to access WebView2 for password autosave: {}", handed.error());
    }
    // The first navigation travels with the download callback; without it the window would stay
    // blank for good, so that failure fails the build.
    std::weak_ptr<shell::Window> weak = window;
    if (auto handed = window->with_webview([weak, target](platform::WebView& webview) {
            if (auto strong = weak.lock()) invoke::attach_native_downloads(strong, target, webview);
        });
        !handed) {
        return unexpected(handed.error());
    }
    shell::Runtime& runtime = app.runtime();
    if (auto handed = window->with_webview(
            [&runtime](platform::WebView& webview) { watch_renderer_crash(webview, runtime); });
        !handed) {
        log_line("Failed to access WebView2 for crash recovery: {}", handed.error());
    }
    return window;
}

}  // namespace quor
