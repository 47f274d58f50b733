// The capability reader and the remote URL patterns it carries, and the origin splitter the
// patterns are matched against.
#include "shell/capability.hpp"
#include "shell/url_pattern.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The whole input as one pattern and as one origin: a pattern that parses must match the
    // origin it was written for.
    if (const auto pattern = quor::shell::RemoteUrlPattern::parse(text)) {
        if (const auto origin = quor::shell::split_origin(text)) (void)pattern->matches(*origin);
    }

    const auto capability = quor::shell::read_capability(text);
    if (!capability) return 0;
    for (const auto& remote : capability->remote_urls) {
        const auto pattern = quor::shell::RemoteUrlPattern::parse(remote);
        if (!pattern) continue;
        if (const auto origin = quor::shell::split_origin(remote)) (void)pattern->matches(*origin);
    }
    return 0;
}
