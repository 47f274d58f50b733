/*
 * Shared setup for the download tests: DownloadTest gives each test a temporary home that is
 * removed afterwards, a fake App whose state holds a MultiWindowState with the download folder
 * setting and a LastDownload, and a window labelled "quor". read_file and folder_entries let tests
 * inspect files and folders without throwing when they are missing.
 */
#pragma once

// What the download tests share: a temporary home with a download folder, a fake application
// holding the download setting and LastDownload, and its main window.

#include "app/invoke/download/last_download.hpp"
#include "app/window/multi_window_state.hpp"
#include "shell/fake/app.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quor::testing {

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quor-download-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why pattern is a writable std::string.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    void touch(const std::string& name, const std::string& content = "x") const {
        std::ofstream(m_path / name) << content;
    }

  private:
    std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, because the failed stream leaves both iterators at
    // end.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the entries of a folder.
inline std::set<std::string> folder_entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    // With the error_code overload a missing folder yields an empty set rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() {
        shell::fake::AppOptions options;
        options.home = home.path();
        app = shell::fake::App::make(std::move(options));
        auto state = std::make_shared<MultiWindowState>();
        // Points downloads at home/Saved/Files, which is not created here; tests that need it in
        // place create it themselves.
        state->quor_config.download_dir = download_folder().string();
        multi_window_state = state;
        app->state().manage(state);
        // Managed by the app, so tests read what a download recorded through this same pointer.
        app->state().manage(last_download);
        shell::WindowOptions window_options;
        window_options.label = "quor";
        auto created = app->create_window(window_options);
        EXPECT_TRUE(created) << created.error();
        window = app->window("quor");
    }

    std::filesystem::path download_folder() const { return home.path() / "Saved" / "Files"; }
    void set_download_dir(std::string setting) {
        // Changes the setting in the state the app already manages, so the next download sees it.
        multi_window_state->quor_config.download_dir = std::move(setting);
    }

    // Declared first, so it exists before the constructor body uses home.path() and is destroyed
    // after the app and window.
    TemporaryFolder home;
    std::shared_ptr<shell::fake::App> app;
    std::shared_ptr<MultiWindowState> multi_window_state;
    std::shared_ptr<invoke::LastDownload> last_download = std::make_shared<invoke::LastDownload>();
    std::shared_ptr<shell::fake::Window> window;
};

}  // namespace quor::testing
