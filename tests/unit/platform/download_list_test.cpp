/*
 * Exercises the list that follows each download from add to its end, and the texts that describe
 * sizes and states. DownloadList::add hands out an id; progress, saved, failed and cancelled then
 * update the entry with that id, while find, entries, any_in_progress and forget_ended read or
 * prune the list. An entry's status_text and readable_size build their words from the
 * DownloadTexts returned by download_texts for a TextLanguage, so one entry can be described in
 * each language.
 */
#include "platform/download_list.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quor::platform {
namespace {

// Shared by the tests so that each one reads the same English texts.
const DownloadTexts& english = download_texts(TextLanguage::english);

// Units step by 1000 with one decimal, and 1 takes the singular. 999950 is 999.95 KB, which rounds
// to 1000.0, so it is shown as 1.0 MB instead. 999949 stays at 999.9 KB.
TEST(ReadableSize, ReadsAsPeopleCountBytes) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 bytes"},         {1, "1 byte"},
        {999, "999 bytes"},     {1000, "1.0 KB"},
        {1536, "1.5 KB"},       {999949, "999.9 KB"},
        {999950, "1.0 MB"},     {3400000, "3.4 MB"},
        {1200000000, "1.2 GB"}, {5000000000000, "5.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(readable_size(bytes, english), text) << bytes;
}

TEST(DownloadList, FollowsEachDownloadToItsEndAndTellsItInWords) {
    DownloadList list;
    const auto report = list.add("/home/ada/Downloads/report.pdf");
    const auto photo = list.add("/home/ada/Downloads/photo.jpg");
    const auto broken = list.add("/home/ada/Downloads/big.iso");
    const auto stopped = list.add("/home/ada/Downloads/other.zip");
    EXPECT_TRUE(list.any_in_progress());

    list.progress(report, 1200000, 3400000);
    list.progress(photo, 2048, std::nullopt);
    // 500 received against 400 announced drops the total, so the entry shows only what it received
    // and has no fraction.
    list.progress(broken, 500, 400);  // a body longer than announced: the size is unknown
    struct Case {
        std::uint64_t id;
        std::string name;
        std::string status;
        std::optional<double> fraction;
    };
    const auto check = [&](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            const auto* entry = list.find(c.id);
            ASSERT_NE(entry, nullptr) << c.name;
            EXPECT_EQ(entry->file_name(), c.name);
            EXPECT_EQ(entry->status_text(english), c.status) << c.name;
            EXPECT_EQ(entry->fraction().has_value(), c.fraction.has_value()) << c.name;
            if (c.fraction && entry->fraction()) {
                EXPECT_NEAR(*entry->fraction(), *c.fraction, 1e-9) << c.name;
            }
        }
    };
    // The report's fraction is 1200000 / 3400000, about 0.353. The photo has no total, so it has
    // neither an "of" part nor a fraction.
    check({{report, "report.pdf", "1.2 MB of 3.4 MB", 1200000.0 / 3400000.0},
           {photo, "photo.jpg", "2.0 KB", std::nullopt},
           {broken, "big.iso", "500 bytes", std::nullopt}});

    list.progress(report, 3400000, 3400000);
    list.saved(report);
    list.failed(broken, "No space left on device");
    list.cancelled(stopped);
    // An ended download stays as it ended, whatever WebKit still reports.
    list.progress(report, 10, 20);
    // These calls after the end are ignored: the report stays saved and the broken one stays
    // failed.
    list.failed(report, "late");
    list.saved(broken);
    // An ended entry has no fraction, whatever its last progress was.
    check({{report, "report.pdf", "Saved, 3.4 MB", std::nullopt},
           {broken, "big.iso", "Failed: No space left on device", std::nullopt},
           {stopped, "other.zip", "Cancelled", std::nullopt}});
    EXPECT_TRUE(list.any_in_progress()) << "photo.jpg still runs";

    list.saved(photo);
    EXPECT_FALSE(list.any_in_progress());
    // All four have ended by now, so forget_ended leaves the list empty.
    list.forget_ended();
    EXPECT_TRUE(list.entries().empty());
}

TEST(DownloadList, ForgetsOnlyWhatHasEnded) {
    DownloadList list;
    const auto done = list.add("/d/a.txt");
    const auto running = list.add("/d/b.txt");
    // An empty reason gives the bare word, with no colon after it.
    list.failed(done, "");
    EXPECT_EQ(list.find(done)->status_text(english), "Failed");
    list.forget_ended();
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].id, running);
    EXPECT_EQ(list.find(done), nullptr);
    // Ids keep increasing after forget_ended, so an old id never finds a newer entry.
    EXPECT_NE(list.add("/d/c.txt"), done) << "ids are never reused";
}

TEST(DownloadTexts, TellEachStateInTheChosenLanguage) {
    // Fields in order are id, name, state, bytes received, total, and failure reason, as the
    // expected texts show: 1500 of 3400000 reads "1.5 KB of 3.4 MB".
    const std::vector<DownloadEntry> entries = {
        {1, "a.iso", DownloadState::in_progress, 1500, 3400000, ""},
        {2, "b.txt", DownloadState::saved, 1, 1, ""},
        {3, "c.zip", DownloadState::failed, 0, std::nullopt, "disk full"},
        {4, "d.bin", DownloadState::cancelled, 0, std::nullopt, ""},
    };
    struct Case {
        TextLanguage language;
        std::string_view title;
        std::vector<std::string> statuses;  // running, saved, failed, cancelled
    };
    const std::vector<Case> cases = {
        {TextLanguage::english,
         "Downloads",
         {"1.5 KB of 3.4 MB", "Saved, 1 byte", "Failed: disk full", "Cancelled"}},
        {TextLanguage::simplified_chinese,
         "下载",
         {"1.5 KB / 3.4 MB", "已保存，1 字节", "失败：disk full", "已取消"}},
        {TextLanguage::traditional_chinese,
         "下載",
         {"1.5 KB / 3.4 MB", "已儲存，1 位元組", "失敗：disk full", "已取消"}},
    };
    for (const auto& c : cases) {
        const DownloadTexts& texts = download_texts(c.language);
        EXPECT_EQ(texts.title, c.title);
        std::vector<std::string> statuses;
        for (const auto& entry : entries) statuses.push_back(entry.status_text(texts));
        EXPECT_EQ(statuses, c.statuses) << c.title;
        // texts.bytes is a runtime format string with one placeholder, and sizes under 1000 are
        // printed through it directly.
        EXPECT_EQ(readable_size(512, texts), fmt::format(fmt::runtime(texts.bytes), 512));
    }
}

}  // namespace
}  // namespace quor::platform
