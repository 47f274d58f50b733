#include "app/window/last_url.hpp"

#include "app/window/last_url_file.hpp"
#include "app/window/main_window.hpp"
#include "app/window/multi_window_state.hpp"
#include "platform/webview.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace quor {

namespace {

bool is_http_or_https(const Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

// The document types a page can be: the others (a picture, a text file, a PDF) have no page
// scripts around them.
bool is_page_type(std::string_view mime_type) {
    return mime_type == "text/html" || mime_type == "application/xhtml+xml";
}

// The main window shows a document that is no page, as far as its web view can tell. A document
// whose response has not arrived yet (quitting while a page loads) is given the benefit of the
// doubt, as before.
bool shows_other_than_page(shell::Window& window) {
    bool other = false;
    (void)window.with_webview([&other](platform::WebView& webview) {
        const auto type = webview.document_mime_type();
        other = type && !is_page_type(*type);
    });
    return other;
}

// The last address of this run that could be saved: quitting while a file is shown saves this,
// not whatever an older close request left in the file. Main thread only, like the saves.
struct LastUrlOfRun {
    std::string address;
};

// The main window's current address when it is one the user can come back to; logs the failures
// that `save_last_url` reports.
std::optional<Url> savable_address(shell::App& app, shell::Window& window) {
    auto current = window.url();
    if (!current) {
        log_line("Could not save the last URL: {}", current.error());
        return std::nullopt;
    }
    // about:blank while the first navigation is pending, or a page of the app's own assets: the
    // file keeps the last real address.
    auto url = Url::parse(*current);
    if (!url || !is_http_or_https(*url)) return std::nullopt;
    // Elsewhere (a file the site shows, another origin's page) the file keeps the last page the
    // user can come back from.
    const auto state = app.state().find<MultiWindowState>();
    if (!state || !is_configured_origin(state->quor_config, *url) ||
        shows_other_than_page(window)) {
        return std::nullopt;
    }
    return *url;
}

std::shared_ptr<LastUrlOfRun> last_url_of_run(shell::App& app) {
    if (auto memory = app.state().find<LastUrlOfRun>()) return memory;
    app.state().manage(std::make_shared<LastUrlOfRun>());
    return app.state().find<LastUrlOfRun>();
}

}  // namespace

bool is_configured_origin(const QuorConfig& config, const Url& url) {
    return std::any_of(config.windows.begin(), config.windows.end(), [&url](const auto& window) {
        if (window.url_type != "web") return false;
        const auto configured = Url::parse(window.url);
        return configured && configured->origin() == url.origin();
    });
}

bool should_restore_last_url(const WindowConfig& window) {
    return window.restore_last_url && window.url_type == "web" && !window.incognito;
}

void remember_last_url(shell::App& app) {
    auto window = app.get_window(k_main_window_label);
    if (!window) return;
    if (auto url = savable_address(app, *window)) last_url_of_run(app)->address = url->to_string();
}

void save_last_url(shell::App& app) {
    auto window = app.get_window(k_main_window_label);
    if (!window) return;
    auto folder = app.paths().app_config_dir();
    if (!folder) {
        log_line("Could not save the last URL: {}", folder.error());
        return;
    }
    auto memory = last_url_of_run(app);
    if (auto url = savable_address(app, *window)) memory->address = url->to_string();
    if (memory->address.empty()) return;
    if (auto written = write_last_url_text(*folder, memory->address); !written) {
        log_line("Could not save the last URL: {}", written.error());
    }
}

std::optional<Url> restored_last_url(shell::App& app, const QuorConfig& config) {
    auto folder = app.paths().app_config_dir();
    if (!folder) {
        log_line("Could not locate the last URL: {}", folder.error());
        return std::nullopt;
    }
    auto text = read_last_url_text(*folder);
    if (!text) {
        log_line("Could not read the last URL: {}", text.error());
        return std::nullopt;
    }
    if (!text->has_value()) return std::nullopt;
    // The file holds one address as this program writes it, but one edited by hand often ends in
    // a line break: as the web's URL parsers do, blanks and control characters around the
    // address are no part of it. Inside it they mean the file holds something else (two lines,
    // say); the parser would carry them into the path and the window would open an address
    // nobody saved.
    auto blank_or_control = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::string_view address = **text;
    while (!address.empty() && blank_or_control(address.front())) address.remove_prefix(1);
    while (!address.empty() && blank_or_control(address.back())) address.remove_suffix(1);
    const bool blank_or_control_inside = std::any_of(
        address.begin(), address.end(), [&](char c) { return blank_or_control(c) || c == 0x7F; });
    if (blank_or_control_inside) return std::nullopt;
    auto url = Url::parse(address);
    if (!url || !is_http_or_https(*url) || !is_configured_origin(config, *url)) return std::nullopt;
    return *url;
}

}  // namespace quor
