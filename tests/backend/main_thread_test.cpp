// The GTK backend's hand-over of work to the main thread (shell/gtk/main_thread.hpp), with real
// threads and the real GLib loop: the threaded tier runs these under ThreadSanitizer.

#include "shell/gtk/main_thread.hpp"
#include "shell/builder.hpp"
#include "util/main_thread_check.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace quor::shell::gtk {
namespace {

// Turns the main loop until `done` holds; every wait in these tests is for an event of the loop.
template <class Done>
void turn_until(Done done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(MainThread, RunsWorkPostedFromWorkersOnTheMainThreadInEachWorkersOrder) {
    MainThread main;
    constexpr int k_workers = 4;
    constexpr int k_each = 200;
    std::vector<std::vector<int>> seen(k_workers);  // main thread only
    std::atomic<int> off_main{0};
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < k_workers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < k_each; ++i) {
                ASSERT_TRUE(main.post([&, w, i] {
                    if (!on_main_thread()) ++off_main;
                    seen[static_cast<std::size_t>(w)].push_back(i);
                    ++ran;
                }));
            }
        });
    }
    turn_until([&] { return ran == k_workers * k_each; });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(off_main, 0);
    for (const auto& one : seen) {
        ASSERT_EQ(one.size(), std::size_t{k_each});
        for (int i = 0; i < k_each; ++i) EXPECT_EQ(one[static_cast<std::size_t>(i)], i);
    }
}

// While the loop does not turn (before it starts, after it ends, while the main thread is busy
// outside it), nobody owns the context: the work must wait for the loop rather than run on the
// worker that posted it.
TEST(MainThread, KeepsWorkPostedWhileTheLoopDoesNotTurnForTheLoop) {
    MainThread main;
    std::atomic<bool> ran{false};
    std::atomic<bool> ran_on_main{false};
    std::thread([&] {
        ASSERT_TRUE(main.post([&] {
            ran_on_main = on_main_thread();
            ran = true;
        }));
    }).join();
    EXPECT_FALSE(ran) << "the work ran before the loop turned";
    turn_until([&] { return ran.load(); });
    EXPECT_TRUE(ran_on_main);
}

TEST(MainThread, RunsWorkPostedOnTheMainThreadAfterItsPosterHasReturned) {
    MainThread main;
    bool ran = false;
    bool poster_returned = false;
    bool returned_first = false;
    ASSERT_TRUE(main.post([&] {
        returned_first = poster_returned;
        ran = true;
    }));
    poster_returned = true;
    turn_until([&] { return ran; });
    EXPECT_TRUE(returned_first);
}

TEST(MainThread, AnswersAWorkersQueryFromTheMainThreadAndTheWorksOwnError) {
    MainThread main;
    std::atomic<bool> answered{false};
    Result<int, MainThreadError> value = 0;
    Result<int, MainThreadError> failed = 0;
    std::thread worker([&] {
        value = main.ask<int>([]() -> Result<int> {
            if (!on_main_thread()) return unexpected("asked off the main thread");
            return 42;
        });
        failed = main.ask<int>([]() -> Result<int> { return unexpected("no such thing"); });
        answered = true;
        // Wake the loop for the last check of turn_until.
        (void)main.post([] {});
    });
    turn_until([&] { return answered.load(); });
    worker.join();
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, 42);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().loop_ended);
    EXPECT_EQ(failed.error().message, "no such thing");
}

// The end of the loop races the workers: each of their queries is answered, by the work or as
// abandoned, and none waits for ever; what is posted after the close is refused.
TEST(MainThread, AnswersEveryQueryOfWorkersRacingTheCloseAndRefusesWhatComesAfter) {
    auto main = std::make_unique<MainThread>();
    constexpr int k_workers = 4;
    std::atomic<int> answered{0};
    std::atomic<int> ended{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < k_workers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto answer = main->ask<int>([]() -> Result<int> { return 1; });
                if (!answer && answer.error().loop_ended) ++ended;
                ++answered;
                (void)main->post([] {});
            }
        });
    }
    // Some turns with the workers going, then the loop ends under them.
    turn_until([&] { return answered >= k_workers * 10; });
    main->close();
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(answered, k_workers * 50);
    EXPECT_GT(ended, 0) << "the close came after every query: the race was not run";
    EXPECT_FALSE(main->post([] { ADD_FAILURE() << "ran after the close"; }));
    // Destroyed with its drain still attached: the loop must not run it afterwards.
    main.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(MainThreadDeathTest, StopsACheckedBuildWhenAWorkerCallsTheBackendsBuilder) {
    if (!k_threads_checked) GTEST_SKIP() << "this build does not check threads";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] {
                     char name[] = "quor";
                     char* argv[] = {name, nullptr};
                     (void)make_builder(1, argv);
                 }).join(),
                 "make_builder.* is for the main thread only");
}

}  // namespace
}  // namespace quor::shell::gtk
