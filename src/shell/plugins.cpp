#include "shell/plugins.hpp"

#include "util/url.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quor::shell {

Result<void> check_shell_open_url(const std::string& url) {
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
    return {};
}

}  // namespace quor::shell
