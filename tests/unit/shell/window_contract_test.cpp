// The fake keeps the window contract that the GTK backend keeps (tests/support/window_contract.hpp,
// run against GTK by the end-to-end tier): a live window answers what was last asked of it, and
// once a window is gone, every operation fails alike.

#include "support/window_contract.hpp"
#include "shell/fake/builder.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quor::shell {
namespace {

TEST(WindowContract, EveryOperationOnAGoneWindowFailsAsClosedFromTheMainThreadAndAWorker) {
    auto app = fake::App::make();
    WindowOptions options;
    options.label = "contract";
    // A second window keeps the loop running once the first has gone.
    WindowOptions other;
    other.label = "other";
    ASSERT_TRUE(app->create_window(other));
    auto window = app->create_window(options);
    ASSERT_TRUE(window);
    ASSERT_TRUE((*window)->request_close());
    ASSERT_FALSE(app->get_window("contract")) << "the window is gone";

    EXPECT_EQ(contract::gone_window_violations(**window), std::vector<std::string>{});
    std::vector<std::string> from_worker;
    std::thread([&] { from_worker = contract::gone_window_violations(**window); }).join();
    EXPECT_EQ(from_worker, std::vector<std::string>{});
}

TEST(WindowContract, ALiveWindowAnswersWhatWasLastAskedFromTheMainThreadAndAWorker) {
    auto app = fake::App::make();
    WindowOptions options;
    options.label = "contract";
    auto window = app->create_window(options);
    ASSERT_TRUE(window);

    EXPECT_EQ(contract::live_window_violations(**window), std::vector<std::string>{});
    std::vector<std::string> from_worker;
    std::thread([&] { from_worker = contract::live_window_violations(**window); }).join();
    EXPECT_EQ(from_worker, std::vector<std::string>{});
}

}  // namespace
}  // namespace quor::shell
