// The reader's features that the configuration records do not use: flags that read null as
// false, and array forms read from an argument value, which report extra elements by length.

#include "util/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quor::json {
namespace {

// A three-field record: required text id, optional note that may be null, and a flag quiet that
// may be null and defaults to false. Arrays with more elements than fields are reported with the
// fewer-elements text.
const RecordSpec& message_spec() {
    static const RecordSpec spec{
        "Message",
        {
            FieldSpec{"id", ValueSpec::text()},
            FieldSpec{"note", ValueSpec::optional_text(), Presence::optional},
            FieldSpec{"quiet", ValueSpec::optional_flag(), Presence::defaulted, Value{false}},
        },
        ExtraElements::fewer_elements,
    };
    return spec;
}

TEST(ReadRecord, ReadsOptionalFieldsAndFlagsThatMayBeNull) {
    // A null note or quiet reads as absent or false, the unknown key tag is skipped, and arrays
    // fill the fields by position; two elements are enough.
    const struct {
        std::string text;
        std::optional<std::string> note;
        bool quiet;
    } cases[] = {
        {R"({"id": "a"})", std::nullopt, false},
        {R"({"id": "a", "note": null, "quiet": null})", std::nullopt, false},
        {R"({"id": "a", "note": "", "quiet": true, "tag": {"x": [1]}})", "", true},
        {R"(["a", "n"])", "n", false},
        {R"(["a", null, true])", std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto record = read_record(c.text, message_spec());
        ASSERT_TRUE(record) << c.text << ": " << format_read_error(record.error());
        EXPECT_EQ(record->text("id"), "a");
        EXPECT_EQ(record->optional_text("note"), c.note) << c.text;
        EXPECT_EQ(record->flag("quiet"), c.quiet) << c.text;
    }
}

TEST(ReadRecord, RefusesArgumentRecordsWithTheirMessages) {
    // A one-element array is refused naming all 3 fields; six elements are refused by their
    // length; a trailing comma and a plain string are refused as well.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": null})", "invalid type: null, expected a string"},
        {R"({"id": "a", "quiet": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
        {R"({"note": "n"})", "missing field `id`"},
        {R"(["a"])", "invalid length 1, expected struct Message with 3 elements"},
        {R"(["a", null, false, 4, 5, 6])", "invalid length 6, expected fewer elements in array"},
        {R"(["a", null, false,])", "trailing comma"},
        {R"("a")", R"(invalid type: string "a", expected struct Message)"},
    };
    for (const auto& [text, message] : cases) {
        auto record = read_record(text, message_spec());
        ASSERT_FALSE(record) << text;
        EXPECT_EQ(record.error().message, message) << text;
    }
}

}  // namespace
}  // namespace quor::json
