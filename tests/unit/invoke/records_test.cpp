/*
 * Tests the readers for the download_file and send_notification argument records. Each reader
 * takes the whole argument object, reads its "params" key, and accepts either an object with named
 * fields or a positional array. Type and shape errors are reported behind an "invalid args
 * `params` for command `<name>`: " prefix. A missing params key gets a separate message. The tests
 * also cover optional fields given as null, unknown keys, wrong array lengths, and params nested
 * too deep to read recursively.
 */
#include "app/invoke/records.hpp"

#include <gtest/gtest.h>

namespace quor::invoke {
namespace {

using nlohmann::json;

TEST(DownloadFileParamsRecord, ReadsBothFormsWithOptionalFields) {
    struct Case {
        json params;
        std::optional<DownloadFileParams> expected;  // none: refused
        std::string error_part;
    };
    // Minimal leaves language, user agent and page URL empty. A null language reads the same as an
    // absent one, and the unknown key "x" is ignored.
    const DownloadFileParams minimal{"https://a.test/f", "f.pdf"};
    DownloadFileParams full{"https://a.test/f", "f.pdf", "zh-CN", "UA", "https://a.test/"};
    const std::vector<Case> cases = {
        {{{"url", "https://a.test/f"}, {"filename", "f.pdf"}}, minimal, ""},
        {{{"url", "https://a.test/f"}, {"filename", "f.pdf"}, {"language", nullptr}, {"x", {1, 2}}},
         minimal,
         ""},
        {{{"url", "https://a.test/f"},
          {"filename", "f.pdf"},
          {"language", "zh-CN"},
          {"user_agent", "UA"},
          {"page_url", "https://a.test/"}},
         full,
         ""},
        {{{"url", "https://a.test/f"}, {"filename", "f.pdf"}, {"language", 7}},
         std::nullopt,
         "invalid type"},
        {{{"filename", "f.pdf"}}, std::nullopt, "missing field `url`"},
        {json::object(), std::nullopt, "missing field `url`"},
        {{{"url", nullptr}, {"filename", "f.pdf"}}, std::nullopt, "invalid type"},
        {{"https://a.test/f", "f.pdf", nullptr, nullptr, nullptr}, minimal, ""},
        {{"https://a.test/f", "f.pdf"}, std::nullopt, "struct DownloadFileParams with 5 elements"},
        {{"https://a.test/f", "f.pdf", nullptr, nullptr, nullptr, nullptr},
         std::nullopt,
         "fewer elements in array"},
        {"https://a.test/f", std::nullopt, "struct DownloadFileParams"},
        {nullptr, std::nullopt, "struct DownloadFileParams"},
    };
    for (const auto& c : cases) {
        // Each case's params are wrapped under the "params" key, as the dispatcher passes them.
        const auto read = read_download_file_params({{"params", c.params}}, "download_file");
        if (c.expected) {
            ASSERT_TRUE(read) << c.params << ": " << read.error();
            EXPECT_EQ(*read, *c.expected) << c.params;
        } else {
            ASSERT_FALSE(read) << c.params;
            EXPECT_TRUE(
                read.error().starts_with("invalid args `params` for command `download_file`: "))
                << read.error();
            EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
        }
    }
    // With no params key at all, the error has no "invalid args" prefix and names the missing key
    // instead.
    EXPECT_EQ(read_download_file_params(json::object(), "download_file").error(),
              "command download_file missing required key params");
}

// 200000 nested arrays as params must give an ordinary refusal, not exhaust the stack. The same
// depth under an unread key is skipped, and the record still reads.
TEST(DownloadFileParamsRecord, ReadsParamsNested200000LevelsDeepWithoutOverflowing) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const auto refused =
        read_download_file_params(json::parse(R"({"params":)" + deep + "}"), "download_file");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("invalid args `params` for command `download_file`: "))
        << refused.error();
    // A key the record does not read is stepped over, however deep.
    const auto read = read_download_file_params(
        json::parse(R"({"params":{"url":"https://a.test/f","filename":"f.pdf","x":)" + deep + "}}"),
        "download_file");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->filename, "f.pdf");
}

// Null silent reads as false and a missing tag as empty. A string silent is a type error. The
// array form is accepted with four or five elements, and three elements are refused with a message
// naming six.
TEST(NotificationParamsRecord,
     ReadsSilentAsFalseAndTagAsEmptyUnlessGivenAndTakesFourToSixElements) {
    struct Case {
        json params;
        std::optional<NotificationParams> expected;
        std::string error_part;
    };
    const NotificationParams loud{"n1", "Title", "", "", false, ""};
    NotificationParams quiet = loud;
    quiet.silent = true;
    NotificationParams tagged = quiet;
    tagged.tag = "t";
    const std::vector<Case> cases = {
        {{{"id", "n1"}, {"title", "Title"}, {"body", ""}, {"icon", ""}}, loud, ""},
        {{{"id", "n1"}, {"title", "Title"}, {"body", ""}, {"icon", ""}, {"silent", nullptr}},
         loud,
         ""},
        {{{"id", "n1"},
          {"title", "Title"},
          {"body", ""},
          {"icon", ""},
          {"silent", true},
          {"tag", "t"}},
         tagged,
         ""},
        {{{"id", "n1"}, {"title", "Title"}, {"body", ""}, {"icon", ""}, {"silent", "yes"}},
         std::nullopt,
         "invalid type"},
        {{{"id", "n1"}, {"title", nullptr}, {"body", ""}, {"icon", ""}},
         std::nullopt,
         "invalid type"},
        {{{"id", "n1"}, {"body", ""}}, std::nullopt, "missing field `title`"},
        {{"n1", "Title", "", ""}, loud, ""},
        {{"n1", "Title", "", "", true}, quiet, ""},
        {{"n1", "Title", ""}, std::nullopt, "struct NotificationParams with 6 elements"},
        {"text", std::nullopt, "struct NotificationParams"},
    };
    for (const auto& c : cases) {
        const auto read = read_notification_params({{"params", c.params}}, "send_notification");
        if (c.expected) {
            ASSERT_TRUE(read) << c.params << ": " << read.error();
            EXPECT_EQ(*read, *c.expected) << c.params;
        } else {
            ASSERT_FALSE(read) << c.params;
            EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
        }
    }
}

}  // namespace
}  // namespace quor::invoke
