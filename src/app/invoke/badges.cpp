/*
 * Keeps the main window's dock badge in step with the commands that set, raise, label and clear
 * it. BADGE_COUNT holds the current count, 0 meaning none; each command updates it before touching
 * the badge, and every badge change goes through set_main_window_badge, which turns a label into a
 * count with parse_badge_count.
 */
#include "app/invoke/badges.hpp"

#include "app/window/main_window.hpp"
#include "shell/app.hpp"
#include "util/unicode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace quor::invoke {

std::atomic<std::int64_t> BADGE_COUNT{0};

namespace {

// The label comes from a JSON text, so it is well-formed UTF-8: every byte that does not continue
// a sequence starts one scalar value.
std::size_t scalar_value_count(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::optional<std::int64_t> parse_badge_count(std::string_view label) {
    // One sign at most. from_chars reads a minus itself but no plus, so a plus is dropped first.
    std::string_view number = label;
    std::string_view digits = label;
    if (!label.empty() && label.front() == '+') {
        number.remove_prefix(1);
        digits.remove_prefix(1);
    } else if (!label.empty() && label.front() == '-') {
        digits.remove_prefix(1);
    }
    // Only digits may follow the sign, so "", "+", "12a" and "--3" give none, while "-5" reaches
    // from_chars with its minus and gives -5.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number beyond the signed 64-bit range makes from_chars fail, which also gives none.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

Result<void> set_main_window_badge(shell::App& app, std::optional<std::string_view> label) {
    const auto window = app.get_window(k_main_window_label);
    if (!window) return unexpected("Main window not found");
    // No label, or a label that is not a whole number, hands set_badge_count no count.
    const auto count = label ? parse_badge_count(*label) : std::nullopt;
    if (auto set = window->set_badge_count(count); !set) {
        return unexpected(fmt::format("Failed to set badge count: {}", set.error()));
    }
    return {};
}

Result<void> apply_badge_count(shell::App& app, bool show, std::int64_t count) {
    if (show && count >= 1 && count <= k_max_badge_count) {
        // The count is formatted here and parsed back by set_main_window_badge; with show false or
        // a count outside 1 to k_max_badge_count, no label is passed.
        return set_main_window_badge(app, fmt::format("{}", count));
    }
    return set_main_window_badge(app, std::nullopt);
}

Result<void> increment_dock_badge(shell::App& app) {
    const std::int64_t current = BADGE_COUNT.load();
    // Saturates instead of overflowing, then clamps into 1 to k_max_badge_count, so 0 becomes 1
    // and a count at the maximum stays there.
    const std::int64_t raised =
        current == std::numeric_limits<std::int64_t>::max() ? current : current + 1;
    const std::int64_t next = std::clamp<std::int64_t>(raised, 1, k_max_badge_count);
    BADGE_COUNT.store(next);
    return apply_badge_count(app, true, next);
}

Result<void> set_dock_badge(shell::App& app, std::optional<std::int64_t> count) {
    const bool valid = count && *count >= 1 && *count <= k_max_badge_count;
    // A missing or out-of-range count stores 0 and passes show false, so no count reaches the
    // window.
    BADGE_COUNT.store(valid ? *count : 0);
    return apply_badge_count(app, valid, count.value_or(0));
}

Result<void> set_dock_badge_label(shell::App& app, const std::optional<std::string>& label) {
    // The count is reset before the label is checked, so a rejected label still leaves the count
    // at 0.
    BADGE_COUNT.store(0);
    std::optional<std::string_view> trimmed;
    if (label) {
        const std::string_view text = trim_unicode_whitespace(*label);
        if (!text.empty()) trimmed = text;
    }
    // The length is counted in scalar values, not bytes: "é" is two bytes but one character.
    if (trimmed && scalar_value_count(*trimmed) > k_max_badge_label_chars) {
        return unexpected(
            fmt::format("Badge label must be {} characters or fewer", k_max_badge_label_chars));
    }
    return set_main_window_badge(app, trimmed);
}

Result<void> clear_dock_badge(shell::App& app) {
    BADGE_COUNT.store(0);
    return apply_badge_count(app, false, 0);
}

}  // namespace quor::invoke
