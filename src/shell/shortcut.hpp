#pragma once

// Shortcut texts of the global-shortcut plugin: tokens joined by "+", letter case ignored, any
// number of modifiers and exactly one key.
//   modifiers: ALT | OPTION; CONTROL | CTRL; COMMAND | CMD | SUPER; SHIFT; and COMMANDORCONTROL |
//              COMMANDORCTRL | CMDORCTRL | CMDORCONTROL, which mean Control here
//   keys:      letters (KEYA or A), digits (DIGIT0 or 0), punctuation by name or character
//              (COMMA or ","), editing and navigation keys (SPACE, ENTER, TAB, HOME, PAGEUP, ...),
//              arrows (ARROWUP or UP), the keypad (NUMPAD0 or NUM0, NUMPADADD, ...), ESCAPE or ESC,
//              F1 to F24 and media keys (MEDIAPLAYPAUSE, AUDIOVOLUMEUP, ...)

#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quor::shell {

namespace modifiers {
inline constexpr std::uint32_t alt = 1;
inline constexpr std::uint32_t control = 2;
inline constexpr std::uint32_t super = 4;
inline constexpr std::uint32_t shift = 8;
}  // namespace modifiers

// A parsed shortcut: modifier bits, the key's code name as the web platform names physical keys
// ("KeyQ", "Digit1", "F5", "ArrowUp", "Comma", ...) and an id derived from both, so equal
// shortcuts have equal ids.
struct Shortcut {
    std::uint32_t modifiers = 0;
    std::string key;
    std::uint32_t id = 0;
    bool operator==(const Shortcut&) const = default;
};

Result<Shortcut> parse_shortcut(std::string_view text);

}  // namespace quor::shell
