#include "app/invoke/download/running_downloads.hpp"
#include "app/invoke/download/download_file.hpp"
#include "app/invoke/download/native_downloads.hpp"
#include "app/startup/run_events.hpp"
#include "unit/download/download_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quor::invoke {
namespace {

using quor::testing::DownloadTest;
using quor::testing::folder_entries;
using quor::testing::read_file;

const std::string kStarted = R"(quorToast("Start downloading~");)";
const std::string kSaved =
    R"(quorToast("Download successful, click to show in folder~", "reveal_download");)";
const std::string kAbandoned = "The download was abandoned: the application quit";

TEST(RunningDownloads, AbandonsWhatStillRunsOnceAndRefusesDownloadsAfterTheExit) {
    auto running = std::make_shared<RunningDownloads>();
    std::vector<std::string> abandoned;
    auto first = running->add([&] { abandoned.push_back("first"); });
    auto ended = running->add([&] { abandoned.push_back("ended"); });
    auto third = running->add([&] { abandoned.push_back("third"); });
    ASSERT_TRUE(first && ended && third);
    ended->release();

    running->abandon_all();
    EXPECT_EQ(abandoned, (std::vector<std::string>{"first", "third"}));
    running->abandon_all();
    EXPECT_EQ(abandoned.size(), 2u) << "abandoned twice";
    EXPECT_FALSE(running->add([] {})) << "a download started writing after the exit";
}

TEST(RunningDownloads, TakesBackATicketWhoseDownloadEndsWhileItIsAbandoned) {
    auto running = std::make_shared<RunningDownloads>();
    std::optional<RunningDownloads::Ticket> ticket;
    // A web-view download ends at once when it is cancelled: its ticket comes back during the
    // exit's own loop.
    ticket = running->add([&] { ticket.reset(); });
    ASSERT_TRUE(ticket);
    running->abandon_all();
    EXPECT_FALSE(ticket);
}

// An HTTP client whose one response is scripted step by step, so a test can quit the application
// at an exact point of the body.
class ScriptedClient final : public platform::HttpClient {
  public:
    std::vector<std::string> chunks;
    std::function<void(std::size_t)> before_chunk;  // called with the chunk's index

    platform::HttpExchange get(const std::string&, const platform::HttpHeaders&,
                               platform::HttpResponseHandler& handler,
                               std::optional<std::chrono::milliseconds>) override {
        platform::HttpResponseHead head;
        head.status = 200;
        if (before_chunk) before_chunk(static_cast<std::size_t>(-1));
        if (!handler.on_head(head)) return {platform::HttpExchangeEnd::head_declined, {}};
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (before_chunk) before_chunk(i);
            if (!handler.on_chunk(chunks[i])) return {platform::HttpExchangeEnd::stopped, {}};
        }
        return {platform::HttpExchangeEnd::body_complete, {}};
    }
};

// When the application quits during a `download_file`: before the head, between two chunks of the
// body, or not at all.
enum class QuitAt { before_head, between_chunks, never };

void PrintTo(QuitAt at, std::ostream* os) {
    *os << (at == QuitAt::before_head      ? "before the head"
            : at == QuitAt::between_chunks ? "between two chunks"
                                           : "after the end");
}

class DownloadAtExit : public DownloadTest, public ::testing::WithParamInterface<QuitAt> {
  protected:
    DownloadAtExit() {
        app->state().manage(running);
        client.chunks = {"first half ", "second half"};
    }

    std::shared_ptr<RunningDownloads> running = std::make_shared<RunningDownloads>();
    ScriptedClient client;
};

TEST_P(DownloadAtExit, LeavesAWholeFileOrNone) {
    const QuitAt quit = GetParam();
    client.before_chunk = [&](std::size_t step) {
        const bool now = (quit == QuitAt::before_head && step == static_cast<std::size_t>(-1)) ||
                         (quit == QuitAt::between_chunks && step == 1);
        if (now) running->abandon_all();
    };
    const auto result =
        download_file_with(*window, *app, {"http://files.test/report.pdf", "report.pdf"}, &client);
    if (quit == QuitAt::never) {
        ASSERT_TRUE(result) << result.error();
        // The exit comes after the download has ended: its file is whole and stays.
        running->abandon_all();
        EXPECT_EQ(read_file(download_folder() / "report.pdf"), "first half second half");
        EXPECT_EQ(window->evaluated_scripts(), (std::vector<std::string>{kStarted, kSaved}));
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), kAbandoned);
        EXPECT_EQ(folder_entries(download_folder()), std::set<std::string>{}) << "left a file";
        // The application is going: no toast says the download failed.
        EXPECT_EQ(window->evaluated_scripts(), std::vector<std::string>{kStarted});
        EXPECT_FALSE(last_download->path());
    }
}

INSTANTIATE_TEST_SUITE_P(QuitPoints, DownloadAtExit,
                         ::testing::Values(QuitAt::before_head, QuitAt::between_chunks,
                                           QuitAt::never),
                         [](const auto& test) {
                             switch (test.param) {
                                 case QuitAt::before_head:
                                     return "BeforeTheHead";
                                 case QuitAt::between_chunks:
                                     return "BetweenTwoChunks";
                                 default:
                                     return "AfterTheEnd";
                             }
                         });

class NativeDownloadAtExit : public DownloadTest {
  protected:
    NativeDownloadAtExit() {
        std::filesystem::create_directories(download_folder());
        app->state().manage(running);
        attach_native_downloads(window, std::nullopt, window->webview());
    }
    // The web view's download of `name`, writing `content` so far.
    platform::fake::DownloadStartingEventArgs start(const std::string& name,
                                                    const std::string& content) {
        auto args = window->webview().raise_download_starting(home.path() / "Default" / name);
        std::ofstream(args.path()) << content;
        return args;
    }

    std::shared_ptr<RunningDownloads> running = std::make_shared<RunningDownloads>();
};

TEST_F(NativeDownloadAtExit, CancelsWhatStillRunsAndKeepsWhatEnded) {
    auto saved = start("saved.txt", "whole");
    auto failed = start("failed.txt", "broken off");
    auto running_one = start("running.txt", "half");
    saved.operation().end();
    failed.operation().end();
    // The failed one's file is the web view's to handle, not the exit's.
    std::filesystem::remove(failed.path());

    handle_run_event(false, *app, {shell::RunEventKind::exit, 0, {}, {}});

    EXPECT_TRUE(running_one.operation().cancelled());
    EXPECT_FALSE(saved.operation().cancelled());
    EXPECT_EQ(folder_entries(download_folder()), std::set<std::string>{"saved.txt"});
    // After the exit, a download that would start is not let through.
    const auto late = window->webview().raise_download_starting(home.path() / "late.txt");
    EXPECT_TRUE(late.cancel());
}

}  // namespace
}  // namespace quor::invoke
