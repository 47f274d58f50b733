#include "app/config/quor_config.hpp"
#include "unit/case_name.hpp"
#include "unit/config/document_builder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace quor {
namespace {

using testing::minimal_config;
using testing::minimal_window;
using testing::read_source_file;

// Puts one raw member into the minimal window and that window into the minimal config; for example
// ("zoom", "150") adds a zoom member the minimal window lacks, while ("url", "null") replaces the
// one it has.
std::string window_with(const std::string& key, const std::string& raw) {
    return minimal_config(minimal_window().with(key, raw).json()).json();
}

// The document under config/ read as written, so these expectations move with that file; width
// 1200.0 and height 780.0 are its values, not defaults.
TEST(LoadQuorConfig, ReadsTheEmbeddedDocumentIntoItsValues) {
    auto config = load_quor_config(read_source_file("config/quor.json"));
    ASSERT_TRUE(config) << json::format_read_error(config.error());
    ASSERT_EQ(config->windows.size(), 1u);
    const WindowConfig& window = config->windows[0];
    EXPECT_TRUE(window.url.starts_with("https://"));
    EXPECT_EQ(window.url_type, "web");
    EXPECT_TRUE(window.hide_window_decorations);
    EXPECT_TRUE(window.restore_last_url);
    EXPECT_EQ(window.zoom, 100u);
    EXPECT_EQ(window.width, 1200.0);
    EXPECT_EQ(window.height, 780.0);
    EXPECT_EQ(window.min_width, 0.0);
    EXPECT_FALSE(window.title.has_value());
    EXPECT_FALSE(window.transparent_title_bar);
    EXPECT_FALSE(window.navigation_buttons);
    EXPECT_EQ(config->system_tray, (PlatformSpecific<bool>{false, true, false}));
    EXPECT_TRUE(config->user_agent.windows.find("Chrome/147.0.0.0") != std::string::npos);
    EXPECT_TRUE(config->user_agent.linux.find("X11; Linux x86_64") != std::string::npos);
    EXPECT_EQ(config->system_tray_path, "png/tolvine_256.ico");
    EXPECT_FALSE(config->launch_at_login);
    EXPECT_TRUE(config->content_blocking.empty());
    EXPECT_FALSE(config->extra_script.has_value());
    EXPECT_FALSE(config->use_app_identifier);
}

// The minimal config holds only the five required keys and the sixteen required window keys, so
// every value checked here comes from the reader's defaults.
TEST(LoadQuorConfig, GivesAbsentKeysTheirDefaults) {
    auto config = load_quor_config(minimal_config().json());
    ASSERT_TRUE(config) << json::format_read_error(config.error());
    const WindowConfig& window = config->windows[0];
    EXPECT_TRUE(window.restore_last_url) << "the one flag whose default is true";
    EXPECT_EQ(window.zoom, 100u);
    EXPECT_EQ(window.min_width, 0.0);
    EXPECT_EQ(window.min_height, 0.0);
    EXPECT_FALSE(window.title.has_value());
    EXPECT_FALSE(window.new_window);
    EXPECT_EQ(window.internal_url_regex, "");
    EXPECT_EQ(config->download_dir, "");
    EXPECT_FALSE(config->multi_instance);
    EXPECT_TRUE(config->content_blocking.empty());
}

// PrintTo gives GoogleTest the case name to print, so a failure does not dump the document and the
// std::function as bytes.
struct AcceptedCase {
    const char* name;
    std::string document;
    std::function<void(const QuorConfig&)> check;
    friend void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }
};

class LoadQuorConfigAccepts : public ::testing::TestWithParam<AcceptedCase> {};

// The check runs only after the ASSERT, so it can dereference the config without testing it again.
TEST_P(LoadQuorConfigAccepts, TheDocument) {
    auto config = load_quor_config(GetParam().document);
    ASSERT_TRUE(config) << json::format_read_error(config.error());
    GetParam().check(*config);
}

// A window written as a JSON array with 22 values, fewer than the 30 a WindowConfig has; the
// accepted case below shows the seventh value landing in width as 1.0, null read as an absent
// title, and zoom and restore_last_url keeping their defaults.
const std::string k_array_window =
    R"(["https://a.example", false, false, false, false, false, 1, 2, true, "web", false, false,)"
    R"( false, "", false, false, true, false, null, false, false, true])";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadQuorConfigAccepts,
    ::testing::Values(
        AcceptedCase{"title_null_is_absent", window_with("title", "null"),
                     [](const QuorConfig& c) { EXPECT_FALSE(c.windows[0].title); }},
        AcceptedCase{"title_empty_is_present", window_with("title", "\"\""),
                     [](const QuorConfig& c) { EXPECT_EQ(c.windows[0].title, ""); }},
        AcceptedCase{"title_with_escapes_is_decoded",
                     window_with("title", R"("a\"b\\c\u00e9\ud83d\ude00\n")"),
                     [](const QuorConfig& c) {
                         EXPECT_EQ(c.windows[0].title, "a\"b\\c\xc3\xa9\xf0\x9f\x98\x80\n");
                     }},
        AcceptedCase{"zoom_integer", window_with("zoom", "150"),
                     [](const QuorConfig& c) { EXPECT_EQ(c.windows[0].zoom, 150u); }},
        AcceptedCase{"zoom_largest", window_with("zoom", "4294967295"),
                     [](const QuorConfig& c) { EXPECT_EQ(c.windows[0].zoom, 4294967295u); }},
        AcceptedCase{"width_integer_becomes_float", window_with("width", "1200"),
                     [](const QuorConfig& c) { EXPECT_EQ(c.windows[0].width, 1200.0); }},
        AcceptedCase{"width_fraction", window_with("width", "1200.5"),
                     [](const QuorConfig& c) { EXPECT_EQ(c.windows[0].width, 1200.5); }},
        AcceptedCase{"width_negative_exponent", window_with("width", "-1.5e2"),
                     [](const QuorConfig& c) { EXPECT_EQ(c.windows[0].width, -150.0); }},
        AcceptedCase{"empty_windows_list", minimal_config().with("windows", "[]").json(),
                     [](const QuorConfig& c) { EXPECT_TRUE(c.windows.empty()); }},
        AcceptedCase{"unknown_member_repeated",
                     minimal_config().json().insert(1, R"("inject": 1, "inject": [2], )"),
                     [](const QuorConfig&) {}},
        AcceptedCase{"reserved_members_skipped",
                     minimal_config()
                         .with("extra_script", "\"alert(1)\"")
                         .with("use_app_identifier", "true")
                         .json(),
                     [](const QuorConfig& c) {
                         // These members are read past even when present, so the loaded values
                         // stay at their defaults.
                         EXPECT_FALSE(c.extra_script);
                         EXPECT_FALSE(c.use_app_identifier);
                     }},
        AcceptedCase{"unknown_member_of_any_shape",
                     minimal_config()
                         .with("inject", R"([{"a": [1, -2.5e3, null, {"b": "\u0041"}]}, true])")
                         .json(),
                     [](const QuorConfig&) {}},
        AcceptedCase{"whitespace_after_the_document", minimal_config().json() + " \n\t\r\n",
                     [](const QuorConfig&) {}},
        AcceptedCase{
            "further_windows_kept_in_order",
            minimal_config()
                .with("windows", "[" + minimal_window().json() + ", " +
                                     minimal_window().with("url", "\"https://b.example\"").json() +
                                     "]")
                .json(),
            [](const QuorConfig& c) {
                // ASSERT before indexing, so a short list stops the check instead of reading past
                // its end.
                ASSERT_EQ(c.windows.size(), 2u);
                EXPECT_EQ(c.windows[1].url, "https://b.example");
            }},
        AcceptedCase{"config_array_of_five_values_in_mixed_forms",
                     "[[" + k_array_window +
                         "], [\"m\", \"l\", \"w\"], "
                         R"({"windows": true, "linux": false, "macos": false}, "tray.png", ""])",
                     [](const QuorConfig& c) {
                         // The whole configuration is an array of five positional values, the
                         // windows list, user_agent, system_tray, system_tray_path and proxy_url,
                         // while the platform values inside it come once as an array and once as
                         // an object.
                         ASSERT_EQ(c.windows.size(), 1u);
                         EXPECT_EQ(c.windows[0].url, "https://a.example");
                         EXPECT_EQ(c.windows[0].width, 1.0);
                         EXPECT_FALSE(c.windows[0].title);
                         EXPECT_TRUE(c.windows[0].start_to_tray);
                         EXPECT_EQ(c.windows[0].zoom, 100u);
                         EXPECT_TRUE(c.windows[0].restore_last_url);
                         EXPECT_EQ(c.user_agent.windows, "w");
                         EXPECT_TRUE(c.system_tray.windows);
                         EXPECT_EQ(c.system_tray_path, "tray.png");
                         // download_dir and content_blocking lie past the fifth position, so they
                         // take their defaults.
                         EXPECT_EQ(c.download_dir, "");
                         EXPECT_TRUE(c.content_blocking.empty());
                     }},
        AcceptedCase{"content_blocking_list",
                     minimal_config().with("content_blocking", R"(["a", "b"])").json(),
                     [](const QuorConfig& c) {
                         // The list keeps both strings in document order.
                         EXPECT_EQ(c.content_blocking, (std::vector<std::string>{"a", "b"}));
                     }}),
    test::CaseName());

// Same shape as AcceptedCase, with the expected message in place of a check.
struct RefusedCase {
    const char* name;
    std::string document;
    std::string message;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class LoadQuorConfigRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Line and column are counted from 1, so a refused document never reports 0 for either.
TEST_P(LoadQuorConfigRefuses, TheDocumentWithItsMessage) {
    auto config = load_quor_config(GetParam().document);
    ASSERT_FALSE(config) << "read without error: " << GetParam().document;
    EXPECT_EQ(config.error().message, GetParam().message) << GetParam().document;
    EXPECT_GE(config.error().line, 1u);
    EXPECT_GE(config.error().column, 1u);
}

// A window array shorter than the 30 elements of WindowConfig, placed inside an otherwise valid
// config so that only its length is refused.
const std::string k_window_array_of_20 =
    R"(["u", false, false, false, false, false, 1, 2, true, "web", false, false, false, "", false,)"
    R"( false, true, false, null, false])";

// Messages are compared in full, including the backtick quoting of names and values, so any change
// to the reader's wording shows up here.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadQuorConfigRefuses,
    ::testing::Values(
        RefusedCase{"second_value_after_the_document", minimal_config().json() + " {}",
                    "trailing characters"},
        RefusedCase{"character_after_the_document", minimal_config().json() + "x",
                    "trailing characters"},
        RefusedCase{"windows_twice_even_when_equal",
                    R"({"windows": [], "windows": [], )" +
                        minimal_config().without("windows").json().substr(1),
                    "duplicate field `windows`"},
        RefusedCase{"duplicate_refused_before_its_value_is_read",
                    "{\"proxy_url\": \"\", \"proxy_url\": !!!", "duplicate field `proxy_url`"},
        RefusedCase{
            "duplicate_inside_a_window",
            minimal_config(R"({"zoom": 2, )" + minimal_window().with("zoom", "1").json().substr(1))
                .json(),
            "duplicate field `zoom`"},
        RefusedCase{"capitalised_windows_is_not_windows",
                    minimal_config().without("windows").with("Windows", "[]").json(),
                    "missing field `windows`"},
        RefusedCase{"platform_value_without_macos",
                    minimal_config().with("user_agent", R"({"linux": "l", "windows": "w"})").json(),
                    "missing field `macos`"},
        RefusedCase{"missing_keys_reported_in_declaration_order",
                    minimal_config().without("proxy_url").without("user_agent").json(),
                    "missing field `user_agent`"},
        RefusedCase{
            "window_without_url_and_start_to_tray",
            minimal_config(minimal_window().without("start_to_tray").without("url").json()).json(),
            "missing field `url`"},
        RefusedCase{"zoom_written_as_float", window_with("zoom", "150.0"),
                    "invalid type: floating point `150.0`, expected u32"},
        RefusedCase{"zoom_with_exponent", window_with("zoom", "1e2"),
                    "invalid type: floating point `100.0`, expected u32"},
        RefusedCase{"zoom_negative", window_with("zoom", "-1"),
                    "invalid value: integer `-1`, expected u32"},
        RefusedCase{"zoom_above_u32", window_with("zoom", "4294967296"),
                    "invalid value: integer `4294967296`, expected u32"},
        RefusedCase{"zoom_far_above_u64", window_with("zoom", "123456789012345678901234567890"),
                    "invalid value: integer `123456789012345678901234567890`, expected u32"},
        RefusedCase{"title_number", window_with("title", "5"),
                    "invalid type: integer `5`, expected a string"},
        RefusedCase{"url_null", window_with("url", "null"),
                    "invalid type: null, expected a string"},
        RefusedCase{"flag_as_string", window_with("fullscreen", R"("a \"b\"")"),
                    R"(invalid type: string "a \"b\"", expected a boolean)"},
        RefusedCase{"width_as_boolean", window_with("width", "true"),
                    "invalid type: boolean `true`, expected f64"},
        RefusedCase{"windows_as_object", minimal_config().with("windows", "{}").json(),
                    "invalid type: map, expected a sequence"},
        RefusedCase{"window_as_number", minimal_config().with("windows", "[-0.5]").json(),
                    "invalid type: floating point `-0.5`, expected struct WindowConfig"},
        RefusedCase{"platform_value_as_list_of_wrong_kind",
                    minimal_config().with("system_tray", R"(["a", "b", "c"])").json(),
                    R"(invalid type: string "a", expected a boolean)"},
        RefusedCase{"document_as_string", "\"quor\"",
                    R"(invalid type: string "quor", expected struct QuorConfig)"},
        RefusedCase{"document_as_sequence_value_of_wrong_kind", "[1]",
                    "invalid type: integer `1`, expected a sequence"},
        RefusedCase{"config_array_of_four_values",
                    R"([[], ["m", "l", "w"], [true, true, true], ""])",
                    "invalid length 4, expected struct QuorConfig with 11 elements"},
        RefusedCase{"window_array_of_20_values",
                    minimal_config().with("windows", "[" + k_window_array_of_20 + "]").json(),
                    "invalid length 21, expected struct WindowConfig with 30 elements"},
        RefusedCase{"platform_array_of_two",
                    minimal_config().with("user_agent", R"(["m", "l"])").json(),
                    "invalid length 2, expected struct PlatformSpecific with 3 elements"},
        RefusedCase{"platform_array_of_four",
                    minimal_config().with("user_agent", R"(["m", "l", "w", "x"])").json(),
                    "trailing characters"},
        RefusedCase{"platform_array_with_trailing_comma",
                    minimal_config().with("user_agent", R"(["m", "l", "w",])").json(),
                    "trailing comma"},
        RefusedCase{"object_with_trailing_comma", R"({"windows": [],})", "trailing comma"},
        RefusedCase{"list_with_trailing_comma",
                    minimal_config().with("content_blocking", R"(["a",])").json(),
                    "trailing comma"},
        RefusedCase{"skipped_value_with_trailing_comma",
                    minimal_config().with("inject", R"([{"a": 1,}])").json(), "trailing comma"},
        RefusedCase{"skipped_value_malformed", minimal_config().with("inject", "[01]").json(),
                    "invalid number"},
        RefusedCase{"empty_text", "", "EOF while parsing a value"},
        RefusedCase{"unterminated_string", R"({"windows": "abc)", "EOF while parsing a string"},
        RefusedCase{"bad_escape", R"({"proxy_url": "\q"})", "invalid escape"},
        RefusedCase{"lone_surrogate", R"({"proxy_url": "\ud800"})",
                    "lone leading surrogate in hex escape"},
        RefusedCase{"raw_control_character", "{\"proxy_url\": \"a\tb\"}",
                    "control character (\\u0000-\\u001F) found while parsing a string"},
        RefusedCase{"invalid_utf8", "{\"proxy_url\": \"\xff\"}", "invalid UTF-8 in string"},
        RefusedCase{"name_not_a_string", "{windows: []}", "key must be a string"},
        RefusedCase{"missing_colon", R"({"windows" []})", "expected `:`"},
        RefusedCase{"comment", "// no\n{}", "expected value"},
        RefusedCase{"huge_number", window_with("width", "1e400"), "number out of range"}),
    test::CaseName());

// Positions are checked separately from messages because the message table only asks that both be
// at least 1.
TEST(LoadQuorConfig, ReportsWhereReadingStoppedByLineAndColumn) {
    struct Case {
        std::string document;
        std::size_t line;
        std::size_t column;
    };
    // In the third case the key is one multi-byte character, so counting characters puts the 7 at
    // column 23, where counting its bytes would give 25.
    const Case cases[] = {
        // The second name of a duplicate is where reading stops.
        {"{\n  \"windows\": [],\n  \"windows\": []\n}", 3, 3},
        // A missing field is noticed at the closing brace.
        {"{\n}", 2, 1},
        // A wrong value is pointed at where it starts; columns count characters, not bytes.
        {"{\"\xe4\xb8\xad\": 1, \"proxy_url\": 7}", 1, 23},
        {"", 1, 1},
    };
    // Every case is expected to fail; ASSERT_FALSE stops before error() would be read from a
    // success.
    for (const auto& c : cases) {
        auto config = load_quor_config(c.document);
        ASSERT_FALSE(config) << c.document;
        EXPECT_EQ(config.error().line, c.line) << c.document;
        EXPECT_EQ(config.error().column, c.column) << c.document;
    }
}

TEST(LoadQuorConfig, SkipsUnknownMembersHoweverDeeplyTheyNest) {
    // 100000 brackets of each kind, nested far past the limit of the typed test below; an unknown
    // member is skipped without being held to that limit.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto config = load_quor_config(minimal_config().with("inject", deep).json());
    EXPECT_TRUE(config) << json::format_read_error(config.error());
}

TEST(LoadQuorConfig, RefusesDeepNestingAlongTheRecordWithoutRecursingFurther) {
    // A list of lists of the record's own kind would go deeper than any valid document; the
    // reader stops at its limit instead of following it.
    static const json::ValueSpec text = json::ValueSpec::text();
    // A record spec built in the test: 200 nested levels of list, each wrapping the one before,
    // ending in text.
    static std::vector<json::ValueSpec> levels;
    // Reserving all 200 slots keeps the vector from reallocating, so no element moves while each
    // new level is built from levels.back().
    levels.reserve(200);
    levels.push_back(json::ValueSpec::list_of(text));
    for (int i = 1; i < 200; ++i) levels.push_back(json::ValueSpec::list_of(levels.back()));
    // One required member `deep` whose spec is the outermost of the 200 levels, so the spec alone
    // would let a document go 200 lists deep.
    static const json::RecordSpec spec{"Deep",
                                       {{"deep", levels.back(), json::Presence::required, {}}}};

    auto nested = [](int depth) {
        return "{\"deep\": " + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + "}";
    };
    // 127 nested lists still read and 128 are refused, though the spec allows more, so the limit
    // comes from the reader and not from the spec.
    EXPECT_TRUE(json::read_record(nested(127), spec));
    auto refused = json::read_record(nested(128), spec);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "recursion limit exceeded");
}

TEST(FormatReadError, FramesTheMessageWithItsPositionAndEscapesIt) {
    EXPECT_EQ(json::format_read_error({"missing field `url`", 3, 7}),
              R"(Error("missing field `url`", line: 3, column: 7))");
    EXPECT_EQ(json::format_read_error({"invalid type: string \"a\\b\nc\", expected f64", 1, 2}),
              R"(Error("invalid type: string \"a\\b\nc\", expected f64", line: 1, column: 2))");
}

// extra_script and use_app_identifier are set by hand, since loading always leaves them at their
// defaults, so the equality also covers these two fields.
TEST(CopyQuorConfig, GivesAnEqualIndependentCopy) {
    auto config = load_quor_config(window_with("title", "\"T\""));
    ASSERT_TRUE(config);
    config->extra_script = "x";
    config->use_app_identifier = true;
    QuorConfig copy = copy_quor_config(*config);
    EXPECT_EQ(copy, *config);
    // Changing the copy's title leaves the source at "T", so the two share no window storage.
    copy.windows[0].title = "changed";
    EXPECT_EQ(config->windows[0].title, "T");
}

}  // namespace
}  // namespace quor
