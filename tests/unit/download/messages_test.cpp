/*
 * Checks how download_message chooses between Chinese and English from the page language and a
 * fake environment, and the text of each message in both languages.
 */
#include "app/invoke/download/messages.hpp"

#include "platform/fake/environment.hpp"

#include <gtest/gtest.h>

namespace quor::invoke {
namespace {

using Environment = platform::fake::Environment;

struct LanguageCase {
    std::optional<std::string> page_language;
    Environment environment;
    bool chinese;
};

TEST(DownloadMessageLanguage, FollowsThePageLanguageThenTheFirstSetVariable) {
    const std::string invalid_utf8 = "zh_CN.\xff";
    // The table shows: "zh", "zh-CN", "zh-TW" and "en-HK" pick Chinese while "ZH-cn" does not, so
    // matching is case-sensitive; a page language beats the environment; without one, LC_ALL alone
    // decides, a LANG that is not valid UTF-8 is passed over for LANGUAGE, and LC_MESSAGES wins
    // over LANGUAGE.
    const std::vector<LanguageCase> cases = {
        {"zh-CN", {}, true},
        {"zh-TW", {}, true},
        {"zh", {}, true},
        {"en-HK", {}, true},
        {"en-US", {{"LANG", "zh_CN.UTF-8"}}, false},
        {"ZH-cn", {}, false},
        {"", {{"LANG", "zh_CN.UTF-8"}}, false},
        {std::nullopt, {{"LC_ALL", "zh_CN.UTF-8"}}, true},
        {std::nullopt, {{"LANG", ""}, {"LC_ALL", "zh_CN.UTF-8"}}, false},
        {std::nullopt, {{"LANG", invalid_utf8}, {"LANGUAGE", "zh_TW"}}, true},
        {std::nullopt, {{"LC_MESSAGES", "en_US.UTF-8"}, {"LANGUAGE", "zh"}}, false},
        {std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        const auto text = download_message(DownloadMessage::Failed, c.page_language, c.environment);
        // The page language is printed on failure, since the environment alone does not tell the
        // rows apart.
        EXPECT_EQ(text, c.chinese ? "下载失败~" : "Download failed~")
            << "page language: " << c.page_language.value_or("(none)");
    }
}

TEST(DownloadMessageText, HasBothLanguagesOfEveryMessage) {
    const Environment english;
    // With page language "zh", Chinese is chosen although the environment is empty.
    const auto chinese = std::optional<std::string>("zh");
    EXPECT_EQ(download_message(DownloadMessage::Started, std::nullopt, english),
              "Start downloading~");
    EXPECT_EQ(download_message(DownloadMessage::SavedClickToShow, std::nullopt, english),
              "Download successful, click to show in folder~");
    EXPECT_EQ(download_message(DownloadMessage::CannotSave, std::nullopt, english),
              "Cannot save to the download directory~");
    EXPECT_EQ(download_message(DownloadMessage::Started, chinese, english), "开始下载中~");
    EXPECT_EQ(download_message(DownloadMessage::SavedClickToShow, chinese, english),
              "下载成功，点击在文件夹中显示~");
    EXPECT_EQ(download_message(DownloadMessage::CannotSave, chinese, english),
              "无法保存到下载目录~");
}

}  // namespace
}  // namespace quor::invoke
