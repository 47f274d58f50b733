/*
 * Checks the file that holds the last address, last-url.txt inside a given folder. Writing creates
 * the folder, stores the exact text with no line break and replaces an old file without leaving a
 * temporary one, even when the final rename fails. Reading tells a missing file (success with no
 * text) from unreadable content (error). A text longer than k_max_last_url_bytes also reads as no
 * text.
 */
#include "app/window/last_url_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace quor {
namespace {

class LastUrlFile : public testing::Test {
  protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() /
                 ("quor-last-url-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // Only cleared, not created, so the writes below must create the folder themselves.
        std::filesystem::remove_all(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root, m_ignored); }
    std::string file_content() {
        std::ifstream file(m_root / "app" / "last-url.txt", std::ios::binary);
        // Reads raw bytes so a trailing line break or any stray byte would show in the comparison.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::filesystem::path m_root;
    std::error_code m_ignored;
};

TEST_F(LastUrlFile, WriteCreatesTheFolderAndHoldsTheExactAddressWithoutLineBreak) {
    const std::string url = "https://example.com/a/b?q=1&r=%20x#frag";
    ASSERT_TRUE(write_last_url_text(m_root / "app", url));
    EXPECT_EQ(file_content(), url);
    auto read = read_last_url_text(m_root / "app");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value_or(""), url);
}

TEST_F(LastUrlFile, WriteReplacesALongerOldAddressAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(write_last_url_text(m_root / "app", "https://example.com/a-much-longer-path"));
    ASSERT_TRUE(write_last_url_text(m_root / "app", "https://example.com/"));
    EXPECT_EQ(file_content(), "https://example.com/");
    std::size_t entries = 0;
    // Exactly one entry means the replacement went through a file that did not outlive the write.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(m_root / "app")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(LastUrlFile, FailedReplaceLeavesWhatWasThereAndNoTemporaryFile) {
    // A directory in the file's place makes the final rename fail after the text was written.
    std::filesystem::create_directories(m_root / "app" / "last-url.txt" / "keep");
    EXPECT_FALSE(write_last_url_text(m_root / "app", "https://example.com/new"));
    // The directory in the file's place is still intact after the failed write.
    EXPECT_TRUE(std::filesystem::is_directory(m_root / "app" / "last-url.txt" / "keep"));
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(m_root / "app")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(LastUrlFile, MissingFileReadsAsNoTextAndUnreadableContentAsAnError) {
    auto missing = read_last_url_text(m_root / "app");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    std::filesystem::create_directories(m_root / "app");
    // The trailing byte makes the content invalid UTF-8, which reading reports as an error rather
    // than as no text.
    std::ofstream(m_root / "app" / "last-url.txt", std::ios::binary) << "https://e.com/\xff";
    auto not_utf8 = read_last_url_text(m_root / "app");
    EXPECT_FALSE(not_utf8);

    std::filesystem::remove(m_root / "app" / "last-url.txt");
    // A directory named like the file is an error too, not a missing file.
    std::filesystem::create_directories(m_root / "app" / "last-url.txt");
    EXPECT_FALSE(read_last_url_text(m_root / "app"));
}

TEST_F(LastUrlFile, ATextLongerThanAnyAddressReadsAsNoText) {
    const std::string prefix = "https://e.com/?";
    std::filesystem::create_directories(m_root / "app");
    // Pads the prefix with 'a' up to exactly size bytes, so size must be at least the prefix
    // length.
    const auto write = [&](std::size_t size) {
        std::ofstream(m_root / "app" / "last-url.txt", std::ios::binary | std::ios::trunc)
            << prefix << std::string(size - prefix.size(), 'a');
    };
    // Exactly k_max_last_url_bytes is still read whole; one byte more reads as no text, though
    // still as a success.
    write(k_max_last_url_bytes);
    auto longest = read_last_url_text(m_root / "app");
    ASSERT_TRUE(longest);
    ASSERT_TRUE(longest->has_value());
    EXPECT_EQ((*longest)->size(), k_max_last_url_bytes);

    write(k_max_last_url_bytes + 1);
    auto too_long = read_last_url_text(m_root / "app");
    ASSERT_TRUE(too_long);
    EXPECT_FALSE(too_long->has_value());
}

}  // namespace
}  // namespace quor
