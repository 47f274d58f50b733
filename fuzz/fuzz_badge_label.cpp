// The badge label: any bytes read as a count must agree with a reading done the slow way (a sign,
// then ASCII digits only, within the signed 64-bit range), and a label passed to the label
// command (well-formed UTF-8, as every JSON text is) leaves the main window showing exactly that
// reading of the trimmed label, or refuses it, unchanged, when it is longer than allowed.
#include "app/invoke/badges.hpp"
#include "shell/fake/app.hpp"
#include "util/unicode.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<std::int64_t> slow_count(std::string_view label) {
    bool negative = false;
    if (!label.empty() && (label.front() == '+' || label.front() == '-')) {
        negative = label.front() == '-';
        label.remove_prefix(1);
    }
    if (label.empty()) return std::nullopt;
    __int128 value = 0;
    const __int128 limit = negative
                               ? -static_cast<__int128>(std::numeric_limits<std::int64_t>::min())
                               : std::numeric_limits<std::int64_t>::max();
    for (char c : label) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int64_t>(negative ? -value : value);
}

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

struct MainWindow {
    MainWindow() {
        quor::shell::WindowOptions options;
        options.label = "quor";
        (void)app->create_window(options);
        window = app->window("quor");
        if (!window) std::abort();
    }
    std::shared_ptr<quor::shell::fake::App> app = quor::shell::fake::App::make();
    std::shared_ptr<quor::shell::fake::Window> window;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string label(reinterpret_cast<const char*>(data), size);
    if (quor::invoke::parse_badge_count(label) != slow_count(label)) std::abort();

    if (!quor::is_valid_utf8(label)) return 0;
    static MainWindow main;
    // A badge no label reads as, so a change and a refusal can both be seen.
    constexpr std::int64_t before = 424242;
    (void)main.window->set_badge_count(before);
    const auto result = quor::invoke::set_dock_badge_label(*main.app, label);

    const std::string_view trimmed = quor::trim_unicode_whitespace(label);
    if (trimmed.data() < label.data() || trimmed.data() + trimmed.size() > label.data() + size) {
        std::abort();
    }
    const auto shown = main.window->badge_count();
    if (!shown) std::abort();
    if (characters(trimmed) > quor::invoke::k_max_badge_label_chars) {
        if (result || *shown != before) std::abort();
        return 0;
    }
    const auto expected = trimmed.empty() ? std::nullopt : slow_count(trimmed);
    if (!result || *shown != expected || quor::invoke::BADGE_COUNT.load() != 0) std::abort();
    return 0;
}
