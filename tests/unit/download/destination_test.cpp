/*
 * Checks the helpers that place a download. resolve_download_dir_from turns a folder setting into
 * an existing folder, asking UserFolders for the Downloads and home folders when the setting needs
 * them. sanitize_download_filename reduces a proposed name to one safe name. free_download_path
 * and reserve_free_download_path pick a name that is not taken, counting up -1, -2 and so on,
 * while leaving room for a partial-file suffix. Each test works inside its own TemporaryFolder.
 */
#include "app/invoke/download/destination.hpp"
#include "unit/download/download_fixture.hpp"

#include <gtest/gtest.h>

namespace quor::invoke {
namespace {
namespace fs = std::filesystem;

using quor::testing::TemporaryFolder;

struct FolderCase {
    std::string setting;
    // When fails is true, expected holds the error text instead of a path.
    std::string expected;  // relative to the fake home ("home/..."), or the error text
    bool fails = false;
    // Lets gtest print the setting of a failing parameter, wrapped in quotes.
    friend std::ostream& operator<<(std::ostream& out, const FolderCase& c) {
        return out << '"' << c.setting << '"';
    }
};

class DownloadFolderSetting : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DownloadFolderSetting, resolves_to_the_folder_or_the_error_it_names) {
    TemporaryFolder root;
    const auto home = root.path() / "home";
    const auto downloads = root.path() / "home" / "Downloads";
    // The first callable gives the Downloads folder and the second the home folder, as the
    // failing-resolver test below confirms.
    const UserFolders folders{[&] { return Result<fs::path>(downloads); },
                              [&] { return Result<fs::path>(home); }};
    auto setting = GetParam().setting;
    // A ROOT prefix becomes the temporary root, so absolute settings can be written into the case
    // table before the folder exists.
    if (setting.starts_with("ROOT")) setting.replace(0, 4, root.path().string());

    const auto folder = resolve_download_dir_from(setting, folders);

    if (GetParam().fails) {
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), GetParam().expected);
    } else {
        ASSERT_TRUE(folder) << folder.error();
        // The path is compared without normalizing it, so ~/../Public must come back as
        // home/../Public, and the folder must have been created.
        EXPECT_EQ(*folder, root.path() / GetParam().expected);
        EXPECT_TRUE(fs::is_directory(*folder));
    }
}

const std::string k_not_absolute = "Download directory must be an absolute path or ~/path";
const std::string k_not_under_home =
    "Download directory after ~/ must be relative to the home directory";

// An empty setting means the Downloads folder, and a setting starting with ~ means the home
// folder. Backslash, relative and drive-relative forms, and text with an embedded NUL, are refused
// as not absolute. A ~ followed by two slashes is refused as leaving the home folder.
INSTANTIATE_TEST_SUITE_P(
    Settings, DownloadFolderSetting,
    ::testing::Values(FolderCase{"", "home/Downloads"}, FolderCase{"~", "home"},
                      FolderCase{"~/Downloads/App", "home/Downloads/App"},
                      FolderCase{"~/../Public", "home/../Public"},
                      FolderCase{"ROOT/elsewhere/deep", "elsewhere/deep"},
                      FolderCase{"~\\Downloads", k_not_absolute, true},
                      FolderCase{"Downloads", k_not_absolute, true},
                      FolderCase{"\\Downloads", k_not_absolute, true},
                      FolderCase{"C:Downloads", k_not_absolute, true},
                      FolderCase{std::string("ROOT/a\0b", 8), k_not_absolute, true},
                      FolderCase{"~//server/share", k_not_under_home, true},
                      FolderCase{"~//", k_not_under_home, true}));

// Resolver errors come back word for word. An absolute setting never calls the resolvers. A folder
// below a regular file cannot be created, and its error names the path followed by the system's
// reason.
TEST(DownloadFolder, passes_on_the_resolver_error_and_reports_a_folder_it_cannot_create) {
    TemporaryFolder root;
    const UserFolders failing{[] { return Result<fs::path>(unexpected("no Downloads folder")); },
                              [] { return Result<fs::path>(unexpected("no home folder")); }};
    EXPECT_EQ(resolve_download_dir_from("", failing).error(), "no Downloads folder");
    EXPECT_EQ(resolve_download_dir_from("~/x", failing).error(), "no home folder");

    root.touch("file");
    const auto blocked = root.path() / "file" / "sub";
    const auto result = resolve_download_dir_from(blocked.string(), failing);
    ASSERT_FALSE(result);
    EXPECT_TRUE(
        result.error().starts_with("Cannot create download directory " + blocked.string() + ": "))
        << result.error();
}

TEST(DownloadFolder, accepts_an_existing_folder_again) {
    TemporaryFolder root;
    // Empty callables are fine because an absolute setting never calls them. The second call shows
    // that a folder that already exists is accepted.
    const UserFolders unused{};
    ASSERT_TRUE(resolve_download_dir_from(root.path().string(), unused));
    EXPECT_TRUE(resolve_download_dir_from(root.path().string(), unused));
}

TEST(SanitizeDownloadFilename, keeps_the_last_meaningful_piece_or_falls_back_to_download) {
    // Both slash kinds split the name, and the last piece that is not blank is kept. Unicode
    // blanks are trimmed. Dot names, names with a colon or a NUL, and names with nothing left
    // become download. Direction marks, zero-width marks, BOM, tag characters and soft hyphens are
    // dropped. C0, DEL and C1 controls become underscores, which are not trimmed afterwards.
    // Characters that Windows forbids, and a trailing dot, stay as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.pdf", "report.pdf"},
        {"a/b\\c.txt", "c.txt"},
        {"x/   ", "x"},
        {"  spaced name.txt \t", "spaced name.txt"},
        {"\u3000wide blank\u00a0", "wide blank"},
        {"x/..", "download"},
        {".", "download"},
        {"C:", "download"},
        {"a:b.txt", "download"},
        {"", "download"},
        {" / \\  /", "download"},
        {"what?<>|*\".txt.", "what?<>|*\".txt."},
        {std::string("a\0b.txt", 7), "download"},
        {"\u202Etxt.exe", "txt.exe"},
        {"in\u2066vo\u2069ice\u200B.pdf\uFEFF", "invoice.pdf"},
        {"x/\u202E\u200F", "x"},
        {"\u202E..", "download"},
        {"\U000E0041tag\u00AD.txt", "tag.txt"},
        {"\x1b[31mred.txt", "_[31mred.txt"},
        {"two\nlines\tand tab.txt", "two_lines_and tab.txt"},
        {"del\x7f and c1 \u0085\u009b.txt", "del_ and c1 __.txt"},
        {" \x01 edge \x02 ", "_ edge _"},
    };
    for (const auto& [proposed, expected] : cases) {
        EXPECT_EQ(sanitize_download_filename(proposed), expected) << "proposed: " << proposed;
    }
}

TEST(FreeDownloadPath, counts_the_stem_up_past_every_existing_name) {
    struct Case {
        std::vector<std::string> existing;
        std::string proposed;
        std::string expected;
    };
    // The extension is what follows the last dot, so a leading dot or a missing dot means there is
    // none. A trailing -N is read as a counter and raised, so -007 becomes -8 and -+1 becomes -2.
    // A dash with no digits, or a number above 4294967295, is treated as part of the stem and gets
    // -1 added. When the counter can go no higher, the proposed path comes back even though it
    // exists.
    const std::vector<Case> cases = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, "report.pdf", "report-1.pdf"},
        {{"report.pdf", "report-1.pdf"}, "report.pdf", "report-2.pdf"},
        {{"report-3.pdf"}, "report-3.pdf", "report-4.pdf"},
        {{"log-03-15.csv"}, "log-03-15.csv", "log-03-16.csv"},
        {{"x-007.txt"}, "x-007.txt", "x-8.txt"},
        {{"x-+1.txt"}, "x-+1.txt", "x-2.txt"},
        {{"photos-beta.tar.gz"}, "photos-beta.tar.gz", "photos-beta.tar-1.gz"},
        {{".gitignore"}, ".gitignore", ".gitignore-1"},
        {{"README"}, "README", "README-1"},
        {{"ends."}, "ends.", "ends-1."},
        {{"big-4294967296.bin"}, "big-4294967296.bin", "big-4294967296-1.bin"},
        {{"dash-.txt"}, "dash-.txt", "dash--1.txt"},
        {{"-5.txt"}, "-5.txt", "-6.txt"},
        {{"last-4294967295.bin"}, "last-4294967295.bin", "last-4294967295.bin"},
        {{"n-4294967294.bin", "n-4294967295.bin"}, "n-4294967294.bin", "n-4294967294.bin"},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        for (const auto& name : c.existing) folder.touch(name);
        EXPECT_EQ(free_download_path(folder.path() / c.proposed), folder.path() / c.expected)
            << "proposed: " << c.proposed;
    }
}

TEST(FreeDownloadPath, counts_any_link_under_the_name_as_taken) {
    // A link that points nowhere would have the new file written wherever it points.
    for (const char* target : {"missing-target", "existing-target"}) {
        TemporaryFolder folder;
        folder.touch("existing-target");
        fs::create_symlink(folder.path() / target, folder.path() / "link.txt");
        EXPECT_EQ(free_download_path(folder.path() / "link.txt"), folder.path() / "link-1.txt")
            << target;
    }
}

TEST(FreeDownloadPath, shortens_a_name_too_long_for_the_file_system_keeping_extension_and_counter) {
    const std::string stem(300, 's');
    std::string accents;  // two bytes each: a cut must not split one
    for (int i = 0; i < 200; ++i) accents += "\u00e9";
    const std::string ascii(100, 'x');
    struct Case {
        std::vector<std::string> existing;
        std::string proposed;
        std::string partial_suffix;
        std::string expected;
    };
    // Name plus partial suffix must fit in 255 bytes. For example, 251 s plus .pdf makes 255. With
    // -1 added it is 249 s, and with .wkdownload, which is 11 bytes, it is 240 s. For the accented
    // name, the limit allows 151 bytes after the ASCII part, which would split a two-byte é, so
    // only 150 bytes are kept.
    const std::vector<Case> cases = {
        {{}, stem + ".pdf", "", std::string(251, 's') + ".pdf"},
        {{std::string(251, 's') + ".pdf"}, stem + ".pdf", "", std::string(249, 's') + "-1.pdf"},
        {{std::string(251, 's') + ".pdf", std::string(249, 's') + "-1.pdf"},
         stem + ".pdf",
         "",
         std::string(249, 's') + "-2.pdf"},
        // The web view's partial file must fit beside it.
        {{}, stem + ".pdf", ".wkdownload", std::string(240, 's') + ".pdf"},
        {{}, ascii + accents + ".txt", "", ascii + accents.substr(0, 150) + ".txt"},
        // An extension too long to keep goes with the rest.
        {{}, "name." + stem, "", ("name." + stem).substr(0, 255)},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        for (const auto& name : c.existing) folder.touch(name);
        const auto free = free_download_path(folder.path() / c.proposed, c.partial_suffix);
        const auto name = free.filename().string();
        EXPECT_LE(name.size() + c.partial_suffix.size(), 255u) << c.proposed;
        EXPECT_EQ(name, c.expected) << c.proposed;
    }
}

// The partial name is taken by a link to a file, then by a dangling link, then by a regular file,
// so the first free choice is report-3.
TEST(FreeDownloadPath, never_hands_out_a_name_whose_partial_file_place_is_taken) {
    // An archive unpacked into the folder can leave a link or a pipe under the partial name;
    // the web view would write through the link or into the pipe.
    TemporaryFolder folder;
    folder.touch("outside.txt");
    fs::create_symlink(folder.path() / "outside.txt", folder.path() / "report.pdf.wkdownload");
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "report-1.pdf.wkdownload");
    folder.touch("report-2.pdf.wkdownload");
    EXPECT_EQ(free_download_path(folder.path() / "report.pdf", ".wkdownload"),
              folder.path() / "report-3.pdf");
    EXPECT_EQ(reserve_free_download_path(folder.path() / "report.pdf", ".wkdownload").path,
              folder.path() / "report-3.pdf");
    // A download that writes the file itself needs only the file's own name.
    EXPECT_EQ(free_download_path(folder.path() / "report.pdf"), folder.path() / "report.pdf");
}

// Reservations also bind free_download_path, which skips to twin-3 while the first three names are
// held. Releasing second frees twin-1 again.
TEST(ReserveFreeDownloadPath, keeps_a_name_from_every_other_download_until_released) {
    TemporaryFolder folder;
    const auto twin = folder.path() / "twin.txt";
    auto first = reserve_free_download_path(twin);
    auto second = reserve_free_download_path(twin);
    auto third = reserve_free_download_path(twin);
    EXPECT_EQ(first.path, twin);
    EXPECT_EQ(second.path, folder.path() / "twin-1.txt");
    EXPECT_EQ(third.path, folder.path() / "twin-2.txt");
    EXPECT_EQ(free_download_path(twin), folder.path() / "twin-3.txt");

    second.reservation.reset();
    EXPECT_EQ(free_download_path(twin), folder.path() / "twin-1.txt");
    // Once its file exists the name stays taken without the reservation.
    folder.touch("twin.txt");
    first.reservation.reset();
    EXPECT_EQ(reserve_free_download_path(twin).path, folder.path() / "twin-1.txt");
}

// When no name is free, the proposed path comes back with an empty reservation, so only the
// reservation tells the caller that nothing was found.
TEST(ReserveFreeDownloadPath, reserves_nothing_when_no_free_name_remains) {
    TemporaryFolder folder;
    folder.touch("full-4294967295.bin");
    const auto full = folder.path() / "full-4294967295.bin";
    const auto reserved = reserve_free_download_path(full);
    EXPECT_EQ(reserved.path, full);
    EXPECT_FALSE(reserved.reservation);
}

}  // namespace
}  // namespace quor::invoke
