/*
 * Tests attach_native_downloads, which hooks the fake web view's download-starting event for a
 * window and, once the handler is on, navigates to the deferred target if one was given. Each
 * raised event carries a proposed path; the handler replaces it with a sanitized free name in the
 * download folder, keeps names reserved for downloads that start together, and cancels with a
 * toast and a stderr line when no destination can be chosen. Failures of the event's setters leave
 * the download cancelled.
 */
#include "app/invoke/download/native_downloads.hpp"
#include "unit/download/download_fixture.hpp"

#include <gtest/gtest.h>

namespace quor::invoke {
namespace {

using quor::testing::DownloadTest;
using quor::testing::folder_entries;
using Args = platform::fake::DownloadStartingEventArgs;

// Compared with the last evaluated script whenever a download is cancelled.
const std::string kCannotSave = R"(quorToast("Cannot save to the download directory~");)";

class NativeDownload : public DownloadTest {
  protected:
    NativeDownload() {
        std::filesystem::create_directories(download_folder());
        // Each test starts with the folder in place and the handler attached to the main window
        // with a deferred target.
        attach_native_downloads(window, "https://app.test/start", window->webview());
    }
    // What the web view does for a download it proposes to save under `name`.
    Args start(const std::string& name) {
        // Only the file name of the proposed path matters; its directory under home is replaced by
        // the download folder.
        return window->webview().raise_download_starting(home.path() / "WebViewDefault" / name);
    }
};

TEST_F(NativeDownload, navigates_to_the_deferred_target_once_the_handler_is_attached) {
    // Exactly one handler is added, and the deferred navigation happened.
    EXPECT_EQ(window->webview().download_handler_count(), 1u);
    EXPECT_EQ(window->webview().navigations(), std::vector<std::string>{"https://app.test/start"});

    shell::WindowOptions options;
    options.label = "quor-1";
    ASSERT_TRUE(app->create_window(options));
    auto other = app->window("quor-1");
    // With no deferred target nothing is navigated.
    attach_native_downloads(other, std::nullopt, other->webview());
    EXPECT_TRUE(other->webview().navigations().empty());
}

TEST_F(NativeDownload, still_navigates_and_logs_when_the_handler_cannot_be_attached) {
    shell::WindowOptions options;
    options.label = "quor-2";
    ASSERT_TRUE(app->create_window(options));
    auto other = app->window("quor-2");
    // Makes adding the handler fail so the logging path runs.
    other->webview().fail(platform::fake::WebView::Operation::add_download_starting,
                          "no downloads");
    ::testing::internal::CaptureStderr();
    attach_native_downloads(other, "https://app.test/", other->webview());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to initialize native Windows downloads: no downloads\n");
    // The navigation still happens after that failure.
    EXPECT_EQ(other->webview().navigations(), std::vector<std::string>{"https://app.test/"});
}

TEST_F(NativeDownload, saves_into_the_download_folder_under_a_free_sanitized_name) {
    std::ofstream(download_folder() / "report.pdf") << "older";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.pdf", "report-1.pdf"},
        {"a:b.txt", "download"},
        {"photo.png", "photo.png"},
    };
    for (const auto& [proposed, saved] : cases) {
        const auto args = start(proposed);
        // The handler only changes the path: it neither cancels nor marks the event handled,
        // evaluates no toast and records no LastDownload.
        EXPECT_FALSE(args.cancel()) << proposed;
        EXPECT_FALSE(args.handled()) << proposed;
        EXPECT_EQ(args.path(), download_folder() / saved) << proposed;
    }
    EXPECT_TRUE(window->evaluated_scripts().empty());
    EXPECT_FALSE(last_download->path());
}

TEST_F(NativeDownload, never_lets_the_web_view_write_its_partial_file_through_a_planted_link) {
    const auto outside = home.path() / "outside.txt";
    std::ofstream(outside) << "outside";
    const std::string partial = platform::fake::WebView::k_partial_suffix;
    // The partial file the web view would write for report.pdf is a link outside the folder, so
    // the name is treated as taken and report-1.pdf is chosen.
    std::filesystem::create_symlink(outside, download_folder() / ("report.pdf" + partial));
    const auto args = start("report.pdf");
    EXPECT_FALSE(args.cancel());
    EXPECT_EQ(args.path(), download_folder() / "report-1.pdf");
}

TEST_F(NativeDownload, gives_downloads_that_start_together_names_of_their_own) {
    // Names are reserved while the downloads are pending, before any file exists, so each start
    // takes the next suffix.
    auto first = start("twin.txt");
    auto second = start("twin.txt");
    auto third = start("twin.txt");
    EXPECT_EQ(first.path(), download_folder() / "twin.txt");
    EXPECT_EQ(second.path(), download_folder() / "twin-1.txt");
    EXPECT_EQ(third.path(), download_folder() / "twin-2.txt");

    // A download that ended without its file gives its name back.
    second.file_created();
    // The next start reuses twin-1.txt rather than moving on to twin-3.txt, while the first and
    // third downloads keep theirs.
    EXPECT_EQ(start("twin.txt").path(), download_folder() / "twin-1.txt");
}

TEST_F(NativeDownload, never_writes_through_a_link_under_the_name) {
    std::filesystem::create_symlink(home.path() / "outside.txt", download_folder() / "link.txt");
    const auto args = start("link.txt");
    EXPECT_FALSE(args.cancel());
    // A link under the proposed name counts as taken, so the next suffix is used.
    EXPECT_EQ(args.path(), download_folder() / "link-1.txt");
}

TEST_F(NativeDownload, cancels_with_a_toast_when_no_destination_can_be_chosen) {
    struct Case {
        std::string setting;
        std::string proposed;
        std::string logged;
    };
    std::ofstream(download_folder() / "full-4294967295.bin") << "taken";
    const std::vector<Case> cases = {
        {"Downloads", "a.txt", "Download directory must be an absolute path or ~/path"},
        {download_folder().string(), "full-4294967295.bin", "no free download filename"},
    };
    for (const auto& c : cases) {
        set_download_dir(c.setting);
        const auto scripts_before = window->evaluated_scripts().size();
        ::testing::internal::CaptureStderr();
        const auto args = start(c.proposed);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[Quor] Failed to resolve download destination: " + c.logged + "\n");
        EXPECT_TRUE(args.cancel());
        EXPECT_EQ(window->evaluated_scripts().size(), scripts_before + 1);
        EXPECT_EQ(window->evaluated_scripts().back(), kCannotSave);
    }
    // The existing file keeps its content.
    EXPECT_EQ(quor::testing::read_file(download_folder() / "full-4294967295.bin"), "taken");
}

TEST_F(NativeDownload, leaves_the_download_cancelled_when_a_setter_fails) {
    // A failure in any one of the three setters leaves the event cancelled.
    for (const auto operation :
         {Args::Operation::put_result_file_path, Args::Operation::hold_until_created,
          Args::Operation::put_handled}) {
        Args args(home.path() / "x.bin");
        args.fail(operation, "refused");
        window->webview().raise_download_starting(args);
        EXPECT_TRUE(args.cancel());
    }
    Args unreadable(home.path() / "x.bin");
    // Failing to read the proposed path logs under the same prefix as the other destination
    // failures and cancels.
    unreadable.fail(Args::Operation::result_file_path, "no path");
    ::testing::internal::CaptureStderr();
    window->webview().raise_download_starting(unreadable);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to resolve download destination: no path\n");
    EXPECT_TRUE(unreadable.cancel());
}

}  // namespace
}  // namespace quor::invoke
