/*
 * Turns a shortcut text such as "Ctrl+Shift+A" into a Shortcut. parse_shortcut splits the text at
 * every "+", upper-cases each token, and tries it first as a modifier and then as a key name.
 * Modifier bits are OR-ed together, so a repeated modifier is harmless, while a second key is an
 * error. Keys map to web-platform physical key codes through a fixed table, or through patterns
 * for letters, digits, keypad digits and F-keys. The id is a hash of the final modifier bits and
 * key code, so texts that differ only in case, order or alias get equal ids.
 */
#include "shell/shortcut.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace quor::shell {

namespace {

// Upper-cases byte by byte. The unsigned char cast keeps bytes above 127 from reaching toupper as
// negative values.
std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Maps an upper-cased token to its modifier bit, and the COMMANDORCONTROL family resolves to
// Control. An unknown token gives nullopt, so parse_shortcut goes on to try it as a key.
std::optional<std::uint32_t> modifier(const std::string& token) {
    static const std::map<std::string, std::uint32_t, std::less<>> names = {
        {"ALT", modifiers::alt},
        {"OPTION", modifiers::alt},
        {"CONTROL", modifiers::control},
        {"CTRL", modifiers::control},
        {"COMMAND", modifiers::super},
        {"CMD", modifiers::super},
        {"SUPER", modifiers::super},
        {"SHIFT", modifiers::shift},
        {"COMMANDORCONTROL", modifiers::control},
        {"COMMANDORCTRL", modifiers::control},
        {"CMDORCTRL", modifiers::control},
        {"CMDORCONTROL", modifiers::control},
    };
    auto it = names.find(token);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// Names that are not derived from a pattern (letters, digits, F-keys, keypad digits).
const std::map<std::string, std::string, std::less<>>& named_keys() {
    static const std::map<std::string, std::string, std::less<>> keys = {
        {"BACKQUOTE", "Backquote"},
        {"`", "Backquote"},
        {"BACKSLASH", "Backslash"},
        {"\\", "Backslash"},
        {"BRACKETLEFT", "BracketLeft"},
        {"[", "BracketLeft"},
        {"BRACKETRIGHT", "BracketRight"},
        {"]", "BracketRight"},
        {"COMMA", "Comma"},
        {",", "Comma"},
        {"EQUAL", "Equal"},
        {"=", "Equal"},
        {"MINUS", "Minus"},
        {"-", "Minus"},
        {"PERIOD", "Period"},
        {".", "Period"},
        {"QUOTE", "Quote"},
        {"'", "Quote"},
        {"SEMICOLON", "Semicolon"},
        {";", "Semicolon"},
        {"SLASH", "Slash"},
        {"/", "Slash"},
        {"BACKSPACE", "Backspace"},
        {"CAPSLOCK", "CapsLock"},
        {"ENTER", "Enter"},
        {"SPACE", "Space"},
        {"TAB", "Tab"},
        {"DELETE", "Delete"},
        {"END", "End"},
        {"HOME", "Home"},
        {"INSERT", "Insert"},
        {"PAGEDOWN", "PageDown"},
        {"PAGEUP", "PageUp"},
        {"PRINTSCREEN", "PrintScreen"},
        {"SCROLLLOCK", "ScrollLock"},
        {"PAUSE", "Pause"},
        {"NUMLOCK", "NumLock"},
        {"ARROWDOWN", "ArrowDown"},
        {"DOWN", "ArrowDown"},
        {"ARROWLEFT", "ArrowLeft"},
        {"LEFT", "ArrowLeft"},
        {"ARROWRIGHT", "ArrowRight"},
        {"RIGHT", "ArrowRight"},
        {"ARROWUP", "ArrowUp"},
        {"UP", "ArrowUp"},
        {"NUMPADADD", "NumpadAdd"},
        {"NUMADD", "NumpadAdd"},
        {"NUMPADDECIMAL", "NumpadDecimal"},
        {"NUMDECIMAL", "NumpadDecimal"},
        {"NUMPADDIVIDE", "NumpadDivide"},
        {"NUMDIVIDE", "NumpadDivide"},
        {"NUMPADENTER", "NumpadEnter"},
        {"NUMENTER", "NumpadEnter"},
        {"NUMPADEQUAL", "NumpadEqual"},
        {"NUMEQUAL", "NumpadEqual"},
        {"NUMPADMULTIPLY", "NumpadMultiply"},
        {"NUMMULTIPLY", "NumpadMultiply"},
        {"NUMPADSUBTRACT", "NumpadSubtract"},
        {"NUMSUBTRACT", "NumpadSubtract"},
        {"ESCAPE", "Escape"},
        {"ESC", "Escape"},
        {"AUDIOVOLUMEDOWN", "AudioVolumeDown"},
        {"VOLUMEDOWN", "AudioVolumeDown"},
        {"AUDIOVOLUMEUP", "AudioVolumeUp"},
        {"VOLUMEUP", "AudioVolumeUp"},
        {"AUDIOVOLUMEMUTE", "AudioVolumeMute"},
        {"VOLUMEMUTE", "AudioVolumeMute"},
        {"MEDIAPLAY", "MediaPlay"},
        {"MEDIAPAUSE", "MediaPause"},
        {"MEDIAPLAYPAUSE", "MediaPlayPause"},
        {"MEDIASTOP", "MediaStop"},
        {"MEDIATRACKNEXT", "MediaTrackNext"},
        {"MEDIATRACKPREV", "MediaTrackPrevious"},
        {"MEDIATRACKPREVIOUS", "MediaTrackPrevious"},
    };
    return keys;
}

// Tries the fixed table first, then the patterns. The token is already upper case, so "a" arrives
// as "A" and becomes "KeyA".
std::optional<std::string> key_code(const std::string& token) {
    if (auto it = named_keys().find(token); it != named_keys().end()) return it->second;
    // True only when at least one character follows `from` and every one of them is a digit.
    const auto rest_is_digits = [&](std::size_t from) {
        return token.size() > from &&
               std::all_of(token.begin() + static_cast<long>(from), token.end(),
                           [](unsigned char c) { return std::isdigit(c); });
    };
    if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0])))
        return "Key" + token;
    // KEYQ gives "KeyQ". KEY1 is refused because the fourth character must be a letter.
    if (token.size() == 4 && token.starts_with("KEY") &&
        std::isalpha(static_cast<unsigned char>(token[3]))) {
        return "Key" + token.substr(3);
    }
    if (token.size() == 1 && std::isdigit(static_cast<unsigned char>(token[0])))
        return "Digit" + token;
    if (token.size() == 6 && token.starts_with("DIGIT") && rest_is_digits(5))
        return "Digit" + token.substr(5);
    // Each prefix takes exactly one digit: NUMPAD7 and NUM7 both give "Numpad7", while the size
    // check refuses NUMPAD12.
    for (std::string_view prefix : {"NUMPAD", "NUM"}) {
        if (token.size() == prefix.size() + 1 && token.starts_with(prefix) &&
            rest_is_digits(prefix.size())) {
            return "Numpad" + token.substr(prefix.size());
        }
    }
    // F-keys may have at most two digits, no leading zero, and a value from 1 to 24. F5 is
    // returned as is, F0 and F05 fail the zero check, and F25 fails the range. A lone "F" is
    // already taken as KeyF above.
    if (token.starts_with("F") && rest_is_digits(1) && token.size() <= 3 && token[1] != '0') {
        const int number = std::stoi(token.substr(1));
        if (number >= 1 && number <= 24) return token;
    }
    return std::nullopt;
}

// Mixes the four bytes of the modifier bits, lowest first, and then each byte of the key code.
std::uint32_t shortcut_id(std::uint32_t modifier_bits, std::string_view key) {
    // FNV-1a over the modifier bits and the key code: stable across runs and platforms.
    std::uint32_t hash = 2166136261u;
    const auto mix = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (int shift = 0; shift < 32; shift += 8)
        mix(static_cast<unsigned char>(modifier_bits >> shift));
    for (char c : key) mix(static_cast<unsigned char>(c));
    return hash;
}

}  // namespace

// Walks the text one "+"-separated token at a time. An empty text, or a leading, trailing or
// doubled "+", yields an empty token and fails. The error for an unknown token quotes it as
// written, not upper-cased.
Result<Shortcut> parse_shortcut(std::string_view text) {
    Shortcut shortcut;
    bool has_key = false;
    std::size_t start = 0;
    while (true) {
        // Every "+" separates tokens: no physical key is named "+".
        const auto plus = text.find('+', start);
        const auto token =
            upper(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (token.empty())
            return unexpected(fmt::format("Unexpected empty token in shortcut \"{}\"", text));
        // Modifier bits are OR-ed, so "Ctrl+Control+A" parses to the same shortcut as "Ctrl+A".
        if (auto bits = modifier(token)) {
            shortcut.modifiers |= *bits;
        } else if (auto key = key_code(token)) {
            if (has_key)
                return unexpected(fmt::format("More than one key in shortcut \"{}\"", text));
            shortcut.key = std::move(*key);
            has_key = true;
        } else {
            return unexpected(fmt::format(
                "Couldn't recognize \"{}\" as a key or modifier in shortcut \"{}\"",
                text.substr(start, plus == std::string_view::npos ? plus : plus - start), text));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!has_key) return unexpected(fmt::format("No key in shortcut \"{}\"", text));
    // The id is computed from the normalised fields, so "shift+a" and "A+SHIFT" get the same id.
    shortcut.id = shortcut_id(shortcut.modifiers, shortcut.key);
    return shortcut;
}

}  // namespace quor::shell
