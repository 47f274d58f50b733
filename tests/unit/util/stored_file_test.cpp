/*
 * Checks read_stored_file against the shapes a name on disk can take. Names that are not regular
 * files (FIFOs, directories, links to those or to devices, looping links, files whose reads fail)
 * must come back at once as an error string. A regular file is read whole when it fits the byte
 * bound and reported too_large when it does not, and an absent name is a success with state
 * missing. Each test works in a private temporary folder that SetUp creates and TearDown removes.
 */
#include "util/stored_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace quor {
namespace {
namespace fs = std::filesystem;

class StoredFileShapes : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together give each run and each test its own folder,
        // and remove_all first clears whatever an earlier run with the same pid left behind.
        m_root = fs::temp_directory_path() /
                 ("quor-stored-file-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override { fs::remove_all(m_root, m_ignored); }
    fs::path m_root;
    std::error_code m_ignored;
};

// Every shape is answered at once: a FIFO with no writer must not block the reader.
TEST_F(StoredFileShapes, ANameThatIsNoRegularFileIsAnErrorAndNeverWaitedOn) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file but a FIFO"},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); },
         "not a regular file but a directory"},
        {"a link to a FIFO",
         [this](const fs::path& p) {
             // The FIFO gets its own name in the root and the case path becomes a symbolic link to
             // it, so the reader must follow the link and still refuse what it finds.
             ASSERT_EQ(::mkfifo((m_root / "pipe").c_str(), 0600), 0);
             fs::create_symlink(m_root / "pipe", p);
         },
         "not a regular file but a FIFO"},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file but a device"},
        {"a file whose reads fail",
         [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, "Input/output error"},
        {"a link that loops", [](const fs::path& p) { fs::create_symlink(p, p); },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        const auto path = m_root / c.what;
        c.make(path);
        // No case comes near the bound of 1024 bytes, so each must fail on the kind of file alone,
        // never on its size.
        const auto read = read_stored_file(path, 1024);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
    }
}

TEST_F(StoredFileShapes, ARegularFileIsReadWholeUpToTheBound) {
    struct Case {
        std::string content;
        StoredFile::State state;
    };
    const std::vector<Case> cases = {
        {"", StoredFile::State::read},
        {"0123456789", StoredFile::State::read},
        {std::string(20000, 'x'), StoredFile::State::too_large},
        {std::string(16, 'y'), StoredFile::State::too_large},
    };
    const auto path = m_root / "stored";
    for (const auto& c : cases) {
        // trunc makes each case replace the previous, possibly longer content instead of leaving
        // its tail behind.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        // With a bound of 10, the empty and the ten-byte texts are read exactly, while 16 and
        // 20000 bytes exceed it and come back too_large with empty text.
        const auto read = read_stored_file(path, 10);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->state, c.state) << c.content.size();
        EXPECT_EQ(read->text, c.state == StoredFile::State::read ? c.content : "");
    }
    // A name that does not exist is no error but a success whose state is missing.
    const auto missing = read_stored_file(m_root / "missing", 10);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->state, StoredFile::State::missing);
}

}  // namespace
}  // namespace quor
