/*
 * Tests the XDG lookup of the home, configuration, cache and download folders through an
 * XdgKnownFolders over a fake::Environment. Each fixture test builds its own home directory under
 * the system temp folder and points HOME at it. It can then write user-dirs.dirs there to steer
 * the downloads lookup. parse_user_dir is tested on its own with literal file text and a fixed
 * home.
 */
#include "platform/known_folders.hpp"
#include "platform/fake/environment.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quor::platform {
namespace {

namespace fs = std::filesystem;

class XdgKnownFoldersTest : public testing::Test {
  protected:
    void SetUp() override {
        // The run's random seed and the test's name keep each test's folder apart from the others
        // and from runs with another seed.
        m_root =
            fs::temp_directory_path() /
            ("quor-folders-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything a crashed earlier run left before creating the tree afresh.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "home" / ".config");
        m_environment.set("HOME", (m_root / "home").string());
    }
    void TearDown() override { fs::remove_all(m_root); }

    void write_user_dirs(const std::string& text) {
        // Overwrites the file on each call; the temporary stream is flushed and closed at the end
        // of the statement, before the next lookup reads it.
        std::ofstream(m_root / "home" / ".config" / "user-dirs.dirs") << text;
    }

    fs::path m_root;
    fake::Environment m_environment;
};

TEST_F(XdgKnownFoldersTest, ApplicationDataAndCacheAreTheirXdgVariableWhenAbsoluteElseInHome) {
    struct Case {
        const char* variable;
        // A pointer to a member function lets one loop check both getters with their own variable
        // and home subfolder.
        Result<fs::path> (XdgKnownFolders::*folder)() const;
        const char* in_home;
    };
    for (const Case& c : {Case{"XDG_CONFIG_HOME", &XdgKnownFolders::roaming_app_data, ".config"},
                          Case{"XDG_CACHE_HOME", &XdgKnownFolders::cache, ".cache"}}) {
        SCOPED_TRACE(c.variable);
        // Built once, yet later changes to the environment show in its results, so the variables
        // are read on each call rather than at construction.
        XdgKnownFolders folders(m_environment);
        EXPECT_EQ((folders.*c.folder)().value(), m_root / "home" / c.in_home);

        m_environment.set(c.variable, "/srv/elsewhere");
        EXPECT_EQ((folders.*c.folder)().value(), fs::path("/srv/elsewhere"));

        m_environment.set(c.variable, "relative/elsewhere");
        // A relative value is ignored, and the result falls back to the subfolder of home as if
        // the variable were unset.
        EXPECT_EQ((folders.*c.folder)().value(), m_root / "home" / c.in_home);
    }
}

TEST_F(XdgKnownFoldersTest, DownloadsFollowUserDirsAndDefaultToHomeDownloads) {
    XdgKnownFolders folders(m_environment);
    EXPECT_EQ(folders.downloads().value(), m_root / "home" / "Downloads");

    // $HOME in the quoted value is replaced by the home folder, and the non-ASCII folder name is
    // kept as written.
    write_user_dirs(
        "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    EXPECT_EQ(folders.downloads().value(), m_root / "home" / "Téléchargements");

    // A folder equal to home means the user switched it off.
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME\"\n");
    EXPECT_EQ(folders.downloads().value(), m_root / "home" / "Downloads");
}

TEST_F(XdgKnownFoldersTest, HomeRefusesARelativeHomeVariable) {
    m_environment.set("HOME", "not/absolute");
    XdgKnownFolders folders(m_environment);
    // Falls back to the user database, which always names an absolute folder.
    auto home = folders.home();
    // The error text is printed if no home could be found.
    ASSERT_TRUE(home.has_value()) << home.error();
    EXPECT_TRUE(home->is_absolute());
}

TEST(ParseUserDirTest, ReadsOneEntryOfTheFile) {
    const fs::path home = "/home/ann";
    struct Case {
        std::string text;
        std::optional<fs::path> expected;
    };
    // The cases cover these rules. Spaces around the line and the equals sign are allowed. An
    // escaped quote becomes a plain quote, and a later line for the key wins. Relative or unquoted
    // values give nothing, and so do commented lines, a longer key that starts with the same name,
    // and another key.
    const std::vector<Case> cases = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", home / "Downloads"},
        {"  XDG_DOWNLOAD_DIR = \"/data/dl\"  ", fs::path("/data/dl")},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My\\\"Files\"", home / "My\"Files"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"", home / "b"},
        {"XDG_DOWNLOAD_DIR=\"relative\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/unquoted", std::nullopt},
        {"#XDG_DOWNLOAD_DIR=\"$HOME/x\"", std::nullopt},
        {"XDG_DOWNLOAD_DIRS=\"$HOME/x\"", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_user_dir(c.text, "XDG_DOWNLOAD_DIR", home), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace quor::platform
