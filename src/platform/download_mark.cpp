/*
 * Builds the download mark once per process from four 32-bit values of std::random_device, each
 * printed as eight hex digits.
 */
#include "platform/download_mark.hpp"

#include <fmt/format.h>

#include <random>
#include <string>

namespace quor::platform {

std::string_view download_mark() {
    // The static initialiser runs once and is thread-safe, so every caller gets the same mark.
    static const std::string mark = [] {
        std::random_device entropy;
        std::string text = "quor-download-";
        for (int i = 0; i < 4; ++i) text += fmt::format("{:08x}", entropy());
        return text;
    }();
    return mark;
}

}  // namespace quor::platform
