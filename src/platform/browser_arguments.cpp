/*
 * Splits a browser-argument text on spaces and tabs, then turns the switches it recognises into
 * settings. Each word is cut at its first '=' into a name and a value, and unknown names are
 * dropped.
 */
#include "platform/browser_arguments.hpp"

namespace quor::platform {

namespace {

// Empty pieces are skipped, so repeated or edge separators give no empty parts, and the loop runs
// on to the end so the last piece is kept. Example: ",a,,b" gives "a" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void append_names(std::vector<std::string>& names, std::string_view list) {
    for (auto name : split(list, ',')) names.emplace_back(name);
}

}  // namespace

BrowserArguments parse_browser_arguments(std::string_view text) {
    BrowserArguments arguments;
    std::vector<std::string_view> words;
    for (auto word : split(text, ' ')) {
        for (auto part : split(word, '\t')) words.push_back(part);
    }
    for (auto word : words) {
        const auto equals = word.find('=');
        const auto name = word.substr(0, equals);
        const auto value =
            equals == std::string_view::npos ? std::string_view{} : word.substr(equals + 1);
        // Flag switches match on the name alone, so any value after '=' is ignored.
        if (name == "--ignore-certificate-errors") {
            arguments.ignore_certificate_errors = true;
        } else if (name == "--enable-unsafe-webgpu") {
            arguments.enable_unsafe_webgpu = true;
        } else if (name == "--proxy-server" && !value.empty()) {
            std::string proxy(value);
            if (proxy.find("://") == std::string::npos) proxy.insert(0, "http://");
            arguments.proxy_server = std::move(proxy);
        } else if (name == "--enable-features") {
            append_names(arguments.enabled_features, value);
        } else if (name == "--disable-features") {
            append_names(arguments.disabled_features, value);
        }
    }
    return arguments;
}

}  // namespace quor::platform
