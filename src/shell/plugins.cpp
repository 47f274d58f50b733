#include "shell/plugins.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace quor::shell {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

}  // namespace

Result<void> check_shell_open_url(const std::string& url) {
    static constexpr std::array<std::string_view, 4> allowed = {"http://", "https://", "mailto:",
                                                                "tel:"};
    const bool scheme_allowed = std::any_of(allowed.begin(), allowed.end(), [&](auto prefix) {
        return starts_with_ignoring_case(url, prefix);
    });
    // Blanks and control characters never belong in a URL handed to another program.
    const bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f;
    });
    if (!scheme_allowed || !clean) {
        return unexpected(fmt::format(
            "Refused to open '{}': only http, https, mailto and tel addresses are opened", url));
    }
    return {};
}

}  // namespace quor::shell
