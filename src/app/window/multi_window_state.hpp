#pragma once

// What further windows are built from, kept in the shell's state store for the whole run: copies
// of both configurations and the running number of window labels.
//
// Threading: the configurations are only read; the counter is atomic, so further windows built on
// their own threads and windows a page asks for on the main thread never share a label.

#include <atomic>
#include <cstdint>
#include <string>

#include "app/config/quor_config.hpp"
#include "app/config/shell_config.hpp"

namespace quor {

struct MultiWindowState {
    ShellConfig app_config;
    QuorConfig quor_config;
    // The number of the last "quor-<n>" label handed out; numbers are never reused.
    std::atomic<std::uint32_t> window_counter{0};
};

// "quor-" and the next number.
std::string next_window_label(MultiWindowState& state);

}  // namespace quor
