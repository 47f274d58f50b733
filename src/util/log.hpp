#pragma once

// One-line reports of non-fatal failures on standard error, each starting with "[Quor] ".

#include <fmt/format.h>

#include <string_view>

namespace quor {

void write_log_line(std::string_view text);

template <class... Args>
void log_line(fmt::format_string<Args...> format, Args&&... args) {
    write_log_line(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace quor
