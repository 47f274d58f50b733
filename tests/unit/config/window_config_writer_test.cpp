/*
 * Checks write_window_config, which turns one WindowConfig into a compact JSON object of thirty
 * keys in a fixed order, with numbers formatted by json::format_f64 and strings escaped as little
 * as JSON allows. The last test writes random windows and reads each one back with
 * load_quor_config and with nlohmann's ordered_json. This confirms that the writer and the reader
 * agree field for field and that the key order survives.
 */
#include "app/config/window_config_writer.hpp"
#include "unit/config/document_builder.hpp"
#include "util/json_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace quor {
namespace {

// Sets only six fields; all others keep their defaults, which the expected text below shows, for
// example restore_last_url true, zoom 100 and title null.
WindowConfig embedded_first_window() {
    WindowConfig w;
    w.url = "https://excalidraw.com";
    w.hide_window_decorations = true;
    w.width = 1200;
    w.height = 780;
    w.resizable = true;
    w.url_type = "web";
    return w;
}

// Whole-number sizes such as width and min_width are written with .0, while zoom, an integer
// field, is written as 100 with no fraction.
TEST(WriteWindowConfig, WritesAllThirtyKeysInOrderWithoutWhitespace) {
    EXPECT_EQ(
        write_window_config(embedded_first_window()),
        R"({"url":"https://excalidraw.com","hide_title_bar":false,"transparent_title_bar":false,)"
        R"("hide_window_decorations":true,"fullscreen":false,"maximize":false,"width":1200.0,)"
        R"("height":780.0,"resizable":true,"url_type":"web","always_on_top":false,)"
        R"("dark_mode":false,"disabled_web_shortcuts":false,"activation_shortcut":"",)"
        R"("hide_on_close":false,"incognito":false,"restore_last_url":true,)"
        R"("password_autosave":false,"title":null,"enable_wasm":false,"new_window":false,)"
        R"("start_to_tray":false,"force_internal_navigation":false,"internal_url_regex":"",)"
        R"("enable_find":false,"navigation_buttons":false,"zoom":100,"min_width":0.0,)"
        R"("min_height":0.0,"ignore_certificate_errors":false})");
}

// Numbers are written in the shortest text that reads back to the same double. Whole values get
// .0, plain decimals are used from 1e-5 up to 1e15, exponents from 1e16 up and from 1e-6 down, and
// NaN and both infinities become null because JSON has no such numbers.
TEST(WriteWindowConfig, WritesFloatsInTheirShortestForm) {
    const std::pair<double, const char*> cases[] = {
        {1200, "1200.0"},
        {1200.5, "1200.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {-3, "-3.0"},
        {0.1, "0.1"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {123456789012345.67, "123456789012345.67"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {0.000001, "1e-6"},
        {0.0000015, "1.5e-6"},
        {1.2345e100, "1.2345e+100"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(json::format_f64(value), expected) << value;
        WindowConfig w;
        w.width = value;
        // The comma is part of the search because width is not the last key, so a longer number
        // cannot match by prefix.
        EXPECT_NE(write_window_config(w).find(std::string("\"width\":") + expected + ","),
                  std::string::npos)
            << value;
    }
}

TEST(WriteWindowConfig, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"say \"hi\"\\now\n", R"("say \"hi\"\\now\n")"},
        {"\b\t\f\r", R"("\b\t\f\r")"},
        {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98",
         "\"\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98\""},
    };
    for (const auto& [title, expected] : cases) {
        WindowConfig w;
        w.title = title;
        EXPECT_NE(write_window_config(w).find("\"title\":" + expected + ","), std::string::npos)
            << expected;
    }
    // An empty title is written as "" rather than null, so an empty title and an absent one stay
    // distinct.
    WindowConfig empty_title;
    empty_title.title = "";
    EXPECT_NE(write_window_config(empty_title).find(R"("title":"",)"), std::string::npos);

    WindowConfig regex;
    regex.internal_url_regex = R"(^https://\d+\.example)";
    // Each backslash of the pattern is doubled, so \d becomes \\d in the written text.
    EXPECT_NE(write_window_config(regex).find(R"("internal_url_regex":"^https://\\d+\\.example")"),
              std::string::npos);
}

TEST(WriteWindowConfig, ReadsBackIntoTheSameOptions) {
    // What pages receive must mean what the configuration said: the text read back by the
    // configuration reader gives an equal window, and a JSON parser sees the thirty keys in order.
    std::mt19937_64 random(7);
    // Widths span a wide range. Heights are k times 2 to the power of minus n, which are exact
    // binary fractions. min_width values divided by 7 have endless decimal expansions, which tests
    // that shortest-form output still reads back to the same double.
    std::uniform_real_distribution<double> size(-1e20, 1e20);
    for (int round = 0; round < 200; ++round) {
        WindowConfig w = embedded_first_window();
        w.width = size(random);
        w.height =
            std::ldexp(static_cast<double>(random() % 1000), -static_cast<int>(random() % 60));
        w.min_width = static_cast<double>(random() % 5000) / 7.0;
        // The zoom uses the whole 32-bit range, and every third round leaves the title null.
        w.zoom = static_cast<std::uint32_t>(random());
        w.title = round % 3 == 0
                      ? std::nullopt
                      : std::optional<std::string>("t\"\\\x01\xc3\xa9" + std::to_string(round));
        w.activation_shortcut = "CmdOrCtrl+Shift+" + std::to_string(round);
        w.restore_last_url = round % 2 == 0;
        std::string text = write_window_config(w);

        // minimal_config(text) embeds the written object as the window list, so windows[0] must
        // compare equal to w.
        auto config = load_quor_config(testing::minimal_config(text).json());
        ASSERT_TRUE(config) << text << "\n" << json::format_read_error(config.error());
        EXPECT_EQ(config->windows[0], w) << text;

        // ordered_json keeps keys in document order, so its first and last keys show that the
        // order was written as required.
        auto parsed = nlohmann::ordered_json::parse(text);
        ASSERT_EQ(parsed.size(), 30u);
        EXPECT_EQ(parsed.begin().key(), "url");
        EXPECT_EQ((--parsed.end()).key(), "ignore_certificate_errors");
    }
}

}  // namespace
}  // namespace quor
