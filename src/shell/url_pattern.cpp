#include "shell/url_pattern.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace quor::shell {

namespace {

// Each byte goes through unsigned char so std::tolower stays defined for bytes above 0x7f.
std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// A letter first, then letters, digits, '+', '-' or '.'; an empty scheme is refused.
bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// A port as URL parsing keeps it: decimal, at most 65535, the scheme's default left out.
Result<std::string> canonical_port(std::string_view scheme, std::string_view port) {
    // Five digits at most keeps std::stol in range, and digits only rule out signs and blanks. For
    // example, "080" with http gives 80, the default, so the result is empty; "08080" gives
    // "8080".
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return unexpected(fmt::format("invalid port `{}`", port));
    }
    const long value = std::stol(std::string(port));
    if (value > 65535) return unexpected(fmt::format("invalid port `{}`", port));
    if ((scheme == "http" && value == 80) || (scheme == "https" && value == 443))
        return std::string();
    return std::to_string(value);
}

// Characters that give a pattern a meaning beyond the literal text when not escaped.
bool is_pattern_syntax(char c) {
    return c == '*' || c == '?' || c == '+' || c == '(' || c == ')' || c == '{' || c == '}' ||
           c == ':';
}

}  // namespace

Result<Origin> split_origin(std::string_view origin) {
    // An opaque origin such as "null" has no "://" and is refused here.
    const auto separator = origin.find("://");
    if (separator == std::string_view::npos)
        return unexpected(fmt::format("`{}` is no web origin", origin));
    Origin parts{std::string(origin.substr(0, separator)), {}, {}};
    std::string_view rest = origin.substr(separator + 3);
    std::string_view host;
    // A bracketed IPv6 host keeps its colons and brackets, so the port search starts after the
    // ']'.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return unexpected(fmt::format("`{}` is no web origin", origin));
        host = rest.substr(0, close + 1);
        rest.remove_prefix(close + 1);
    } else {
        // Otherwise the host ends at the first ':' or '/', or runs to the end.
        host = rest.substr(0, rest.find_first_of(":/"));
        rest.remove_prefix(host.size());
    }
    // Anything left that holds a '/' is a path, which a serialised origin never has.
    if (!valid_scheme(parts.scheme) || host.empty() || rest.find('/') != std::string_view::npos) {
        return unexpected(fmt::format("`{}` is no web origin", origin));
    }
    parts.scheme = lower_ascii(parts.scheme);
    parts.host = lower_ascii(host);
    if (!rest.empty()) {
        if (rest.front() != ':') return unexpected(fmt::format("`{}` is no web origin", origin));
        // The port error is replaced by the general origin error.
        auto port = canonical_port(parts.scheme, rest.substr(1));
        if (!port) return unexpected(fmt::format("`{}` is no web origin", origin));
        parts.port = *port;
    }
    return parts;
}

Result<RemoteUrlPattern> RemoteUrlPattern::parse(std::string_view pattern) {
    const auto refuse = [&](std::string_view why) {
        return unexpected(fmt::format(
            "Unsupported URL pattern `{}`: {}; only the literal form scheme://host[:port]/* is "
            "understood",
            pattern, why));
    };
    const auto separator = pattern.find("://");
    if (separator == std::string_view::npos) return refuse("no scheme://");
    const auto scheme = pattern.substr(0, separator);
    if (!valid_scheme(scheme)) return refuse("the scheme is not a literal scheme name");

    // The host: literal characters, with `\` escaping the next one (`\:` in IPv6 addresses).
    std::string host;
    std::size_t i = separator + 3;
    for (; i < pattern.size() && pattern[i] != '/' && pattern[i] != ':'; ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 == pattern.size()) return refuse("a trailing `\\`");
            // The escaped character is taken literally, pattern syntax included.
            host += pattern[++i];
        } else if (is_pattern_syntax(c)) {
            return refuse(fmt::format("`{}` in the host", c));
        } else {
            host += c;
        }
    }
    if (host.empty()) return refuse("no host");
    // This check runs after unescaping, so an escaped blank is refused too.
    if (std::any_of(host.begin(), host.end(),
                    [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
        return refuse("a blank or control character in the host");
    }

    RemoteUrlPattern parsed;
    parsed.m_origin.scheme = lower_ascii(scheme);
    parsed.m_origin.host = lower_ascii(host);
    if (i < pattern.size() && pattern[i] == ':') {
        const auto end = pattern.find('/', i);
        auto port = canonical_port(
            parsed.m_origin.scheme,
            pattern.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
        if (!port) return refuse(port.error());
        parsed.m_origin.port = *port;
        i = end == std::string_view::npos ? pattern.size() : end;
    }
    if (pattern.substr(std::min(i, pattern.size())) != "/*") return refuse("the path must be /*");
    // The text is kept as written, escapes and case included, for text().
    parsed.m_text = std::string(pattern);
    return parsed;
}

std::string join_origin(const Origin& origin) {
    // The ':' is added only when a port is kept, so a default port stays left out.
    return origin.scheme + "://" + origin.host + (origin.port.empty() ? "" : ":" + origin.port);
}

// Plain string equality; both sides are already canonical, so no case folding is needed here.
bool RemoteUrlPattern::matches(const Origin& origin) const {
    return origin.scheme == m_origin.scheme && origin.host == m_origin.host &&
           origin.port == m_origin.port;
}

}  // namespace quor::shell
