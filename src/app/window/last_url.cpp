#include "app/window/last_url.hpp"

#include "app/window/last_url_file.hpp"
#include "app/window/main_window.hpp"
#include "util/log.hpp"

#include <algorithm>

namespace quor {

namespace {

bool is_http_or_https(const Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

}  // namespace

bool should_restore_last_url(const WindowConfig& window) {
    return window.restore_last_url && window.url_type == "web" && !window.incognito;
}

void save_last_url(shell::App& app) {
    auto window = app.get_window(k_main_window_label);
    if (!window) return;
    auto folder = app.paths().app_config_dir();
    if (!folder) {
        log_line("Could not save the last URL: {}", folder.error());
        return;
    }
    auto current = window->url();
    if (!current) {
        log_line("Could not save the last URL: {}", current.error());
        return;
    }
    // about:blank while the first navigation is pending, or a page of the app's own assets: the
    // file keeps the last real address.
    auto url = Url::parse(*current);
    if (!url || !is_http_or_https(*url)) return;
    if (auto written = write_last_url_text(*folder, url->to_string()); !written) {
        log_line("Could not save the last URL: {}", written.error());
    }
}

std::optional<Url> restored_last_url(shell::App& app) {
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
    if (!url || !is_http_or_https(*url)) return std::nullopt;
    return *url;
}

}  // namespace quor
