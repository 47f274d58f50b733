#include "shell/plugins.hpp"

#include "util/url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quor::shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name of one query parameter as a mail program reads it: percent-decoded, lower case.
std::string parameter_name(std::string_view parameter) {
    const std::string_view raw = parameter.substr(0, parameter.find('='));
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 &&
            hex_value(raw[i + 2]) >= 0) {
            name += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
            i += 2;
        } else {
            name += raw[i];
        }
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Some mail programs attach the file a mailto address names in "attach" or "attachment": a page
// could have the user mail away any file of theirs with one click.
std::string without_attachments(const std::string& mailto) {
    const auto query_at = mailto.find('?');
    if (query_at == std::string::npos) return mailto;
    const auto fragment_at = mailto.find('#', query_at);
    const std::string_view query = std::string_view(mailto).substr(
        query_at + 1,
        fragment_at == std::string::npos ? std::string::npos : fragment_at - query_at - 1);
    std::string kept;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view parameter = query.substr(start, end - start);
        const std::string name = parameter_name(parameter);
        if (!parameter.empty() && name != "attach" && name != "attachment") {
            if (!kept.empty()) kept += '&';
            kept += parameter;
        }
        start = end + 1;
    }
    std::string result = mailto.substr(0, query_at);
    if (!kept.empty()) result += "?" + kept;
    if (fragment_at != std::string::npos) result += mailto.substr(fragment_at);
    return result;
}

}  // namespace

Result<std::string> check_shell_open_url(const std::string& url) {
    const auto parsed = Url::parse(url);
    const bool scheme_allowed =
        parsed && (parsed->scheme() == "http" || parsed->scheme() == "https" ||
                   parsed->scheme() == "mailto" || parsed->scheme() == "tel");
    // Blanks and control characters never belong in a URL handed to another program.
    const bool clean = std::none_of(url.begin(), url.end(),
                                    [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    if (!scheme_allowed || !clean) {
        return unexpected(fmt::format(
            "Refused to open '{}': only http, https, mailto and tel addresses are opened", url));
    }
    if (parsed->scheme() == "mailto") return without_attachments(url);
    return url;
}

}  // namespace quor::shell
