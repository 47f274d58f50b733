// Main-thread-only code of the GTK backend stops a checked build when another thread calls it.

#include "util/main_thread_check.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quor {
namespace {

void show_the_window() {
    QUOR_MAIN_THREAD_ONLY();
}

TEST(MainThreadCheck, LetsTheMainThreadThrough) {
    EXPECT_TRUE(on_main_thread());
    show_the_window();
}

TEST(MainThreadCheckDeathTest, StopsACheckedBuildNamingTheFunctionCalledFromAnotherThread) {
    if (!k_threads_checked) GTEST_SKIP() << "this build does not check threads";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread(show_the_window).join(),
                 "show_the_window\\(\\) is for the main thread only");
}

TEST(MainThreadCheck, KnowsAWorkerIsNotTheMainThread) {
    bool on_main = true;
    std::thread([&] { on_main = on_main_thread(); }).join();
    EXPECT_FALSE(on_main);
}

}  // namespace
}  // namespace quor
