/*
 * Reads a URL's scheme up to its first colon, lower-cased and checked against scheme syntax, and
 * routes it by whether it is in one of two fixed lists. A URL without a valid scheme gives an
 * empty string, which matches neither list and is refused.
 */
#include "shell/gtk/scheme_policy.hpp"

#include "shell/context.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quor::shell::gtk {

namespace {

// "javascript" runs in the page and never leaves it; the rest are the engine's own schemes and
// the application's.
constexpr std::array<std::string_view, 8> k_loaded = {
    "http", "https", "file", "data", "blob", "about", "javascript", k_local_scheme,
};
constexpr std::array<std::string_view, 2> k_handed_over = {"mailto", "tel"};

std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    // A string with no colon, or one starting with ":", has no scheme.
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(byte));
    }
    return std::isalpha(static_cast<unsigned char>(scheme.front())) ? scheme : std::string();
}

bool listed(const auto& list, std::string_view scheme) {
    return std::find(list.begin(), list.end(), scheme) != list.end();
}

}  // namespace

SchemeRoute route_of_url(std::string_view url) {
    const std::string scheme = scheme_of(url);
    if (listed(k_loaded, scheme)) return SchemeRoute::load;
    if (listed(k_handed_over, scheme)) return SchemeRoute::system_handler;
    return SchemeRoute::refuse;
}

}  // namespace quor::shell::gtk
