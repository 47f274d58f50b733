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
    // The file holds one address as this program writes it, serialized with nothing around it.
    // Blanks or control characters mean something else wrote or appended to it (an editor's final
    // line break, say); the parser would carry them into the path and the window would open an
    // address nobody saved.
    const bool has_blank_or_control = std::any_of((*text)->begin(), (*text)->end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
    if (has_blank_or_control) return std::nullopt;
    auto url = Url::parse(**text);
    if (!url || !is_http_or_https(*url)) return std::nullopt;
    return *url;
}

}  // namespace quor
