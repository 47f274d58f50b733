/*
 * Turns a window's origin parts into a URL pattern string for remote IPC. Schemes other than http
 * and https, empty hosts and hosts holding pattern metacharacters are refused. Patterns are then
 * added to a list without duplicates.
 */
#include "app/startup/command_origins.hpp"

#include <algorithm>
#include <string_view>

namespace quor {

namespace {

constexpr std::string_view k_pattern_metacharacters = "*?(){}\\";

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return std::nullopt;
}

}  // namespace

Result<std::string> remote_origin_pattern(const OriginParts& origin) {
    if (origin.host.empty()) return unexpected("Remote IPC requires a hostname");
    if (origin.scheme != "http" && origin.scheme != "https") {
        return unexpected("Remote IPC requires a literal HTTP or HTTPS origin");
    }
    if (origin.host.find_first_of(k_pattern_metacharacters) != std::string::npos) {
        return unexpected("Remote IPC requires a literal HTTP or HTTPS origin");
    }
    std::string pattern = origin.scheme + "://";
    for (char c : origin.host) {
        // For example the host "[::1]" becomes "[\:\:1]".
        if (c == ':') pattern += '\\';
        pattern += c;
    }
    if (origin.port && origin.port != default_port(origin.scheme)) {
        pattern += ':' + std::to_string(*origin.port);
    }
    pattern += "/*";
    return pattern;
}

void append_unique_pattern(std::vector<std::string>& patterns, std::string pattern) {
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) {
        patterns.push_back(std::move(pattern));
    }
}

}  // namespace quor
