#include "app/invoke/download/output_file.hpp"
#include "unit/download/download_fixture.hpp"

#include <gtest/gtest.h>

namespace quor::invoke {
namespace {

using quor::testing::folder_entries;
using quor::testing::read_file;
using quor::testing::TemporaryFolder;

// The user (or anything else) renames the download folder while a file is being written and puts
// a link to another folder in its place, which holds a file of the same name.
struct SwappedFolder {
    TemporaryFolder root;
    std::filesystem::path folder = root.path() / "dl";
    std::filesystem::path moved = root.path() / "dl.real";
    std::filesystem::path elsewhere = root.path() / "elsewhere";

    SwappedFolder() {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(elsewhere);
    }
    void swap() {
        std::filesystem::rename(folder, moved);
        std::filesystem::create_directory_symlink(elsewhere, folder);
        std::ofstream(elsewhere / "report.pdf") << "not ours";
    }
};

TEST(OutputFile, RemovesItsPartialFileFromTheFolderItWasMadeInEvenOnceThatFolderIsSwappedForALink) {
    SwappedFolder setup;
    auto folder = FolderHandle::open(setup.folder);
    ASSERT_TRUE(folder) << folder.error();
    auto file = OutputFile::create_new(*folder, setup.folder / "report.pdf");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write_all(std::string_view("partial")));

    setup.swap();
    ASSERT_TRUE(file->discard());

    EXPECT_EQ(folder_entries(setup.moved), std::set<std::string>{});
    EXPECT_EQ(read_file(setup.elsewhere / "report.pdf"), "not ours");
}

}  // namespace
}  // namespace quor::invoke
