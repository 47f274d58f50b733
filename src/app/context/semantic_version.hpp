#pragma once

// A semantic version ("1.1.0", "2.0.0-rc.1+build.5"), read strictly: three numbers without
// leading zeros, then an optional pre-release part and optional build metadata.

#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quor {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // empty: none
    std::string build;        // empty: none

    static Result<SemanticVersion> parse(std::string_view text);
    bool operator==(const SemanticVersion&) const = default;
};

}  // namespace quor
