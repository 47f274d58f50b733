#pragma once

// The application badge: one process-wide counter and the four commands that change it. Whichever
// window calls, the count goes to the main window's badge.
//
// Threading: the commands run on the main thread one at a time and nothing else writes the
// counter, so reading it and then storing it needs no guard between the two steps.

#include "util/result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::shell {
class App;
}

namespace quor::invoke {

inline constexpr std::int64_t k_max_badge_count = 99999;
inline constexpr std::size_t k_max_badge_label_chars = 16;

// 0: no counted badge; otherwise the count last passed on by a count command. Never saved.
extern std::atomic<std::int64_t> BADGE_COUNT;

// Each command writes the counter before it looks for the main window, so the counter changes even
// when the reply is "Main window not found".
Result<void> increment_dock_badge(shell::App& app);
// Counts outside 1..99999 (none included) remove the badge and reset the counter.
Result<void> set_dock_badge(shell::App& app, std::optional<std::int64_t> count);
// A label that reads as a whole number shows that number; any other label removes the badge.
Result<void> set_dock_badge_label(shell::App& app, const std::optional<std::string>& label);
Result<void> clear_dock_badge(shell::App& app);

// Shows `count` when `show` and 1 <= count <= 99999, else removes the badge.
Result<void> apply_badge_count(shell::App& app, bool show, std::int64_t count);
// Sets the main window's badge to the label read as a signed 64-bit count, or removes it when the
// label is none or not such a number.
Result<void> set_main_window_badge(shell::App& app, std::optional<std::string_view> label);

// An optional sign and one or more ASCII digits, nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parse_badge_count(std::string_view label);

}  // namespace quor::invoke
