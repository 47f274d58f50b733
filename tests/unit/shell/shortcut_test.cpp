/*
 * Checks parse_shortcut, which turns text such as "Ctrl+Alt+Q" into a modifier bit set, a key-code
 * name and an id. Modifier and key names are read in any letter case and under several aliases,
 * and a repeated modifier counts once. The id depends only on the modifiers and the key, so two
 * spellings of the same chord share it, while a different modifier set gives a different id.
 */
#include "shell/shortcut.hpp"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

struct ShortcutCase {
    const char* text;
    std::uint32_t modifiers;
    const char* key;
};

TEST(ParseShortcut, ReadsModifiersAndOneKeyInAnyLetterCase) {
    using namespace modifiers;
    const ShortcutCase cases[] = {
        {"Ctrl+Alt+Q", control | alt, "KeyQ"},
        {"control+option+keyq", control | alt, "KeyQ"},
        {"CmdOrCtrl+Shift+1", control | shift, "Digit1"},
        {"Super+Digit0", super, "Digit0"},
        {"Command+,", super, "Comma"},
        {"Alt+Up", alt, "ArrowUp"},
        {"Shift+PageUp", shift, "PageUp"},
        {"Ctrl+Num5", control, "Numpad5"},
        {"Ctrl+NumpadAdd", control, "NumpadAdd"},
        {"Esc", 0, "Escape"},
        {"F24", 0, "F24"},
        {"MediaPlayPause", 0, "MediaPlayPause"},
        {"ctrl+ctrl+space", control, "Space"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_shortcut(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
    }
    EXPECT_EQ(parse_shortcut("Ctrl+Alt+Q")->id, parse_shortcut("alt+CONTROL+q")->id);
    EXPECT_NE(parse_shortcut("Ctrl+Alt+Q")->id, parse_shortcut("Ctrl+Q")->id);
}

// The parser refuses empty text, an empty part around '+', no key or two keys, and an unknown
// modifier. It also refuses function keys outside F1 to F24, numpad digits above 9, over-long key
// names and spaces around '+'.
TEST(ParseShortcut, RefusesTextsThatBreakTheRules) {
    for (const auto* text : {"", "Ctrl+", "+Q", "Ctrl++Q", "Ctrl+Alt", "Ctrl+Q+W", "Hyper+Q",
                             "Ctrl+F0", "Ctrl+F25", "Ctrl+Numpad10", "Ctrl+KeyQQ", "Ctrl + Q"}) {
        EXPECT_FALSE(parse_shortcut(text)) << text;
    }
}

}  // namespace
}  // namespace quor::shell
