// The fake backend is what every later unit test stands on, so its clock, its close handling and
// its scripted loop must behave like the real shell's.

#include "shell/fake/builder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>

namespace quor::shell {
namespace {

using namespace std::chrono_literals;

// Only the label and the visibility are set; every other field keeps its WindowOptions default.
WindowOptions window_options(std::string label, bool visible = true) {
    WindowOptions options;
    options.label = std::move(label);
    options.visible = visible;
    return options;
}

// advance returns how many tasks ran, which is zero at 299ms because no timer is due yet. The two
// advances add up to exactly 3000ms, so both 3s timers come due on the second one. Timers due at
// the same instant fire in the order they were scheduled, "3s" before "3s second". Afterwards no
// timers remain pending.
TEST(FakeRuntime, FiresTimersInDueOrderOnTheVirtualClockOnly) {
    fake::Runtime runtime;
    std::vector<std::string> fired;
    const auto start = runtime.now();
    runtime.spawn_after(3000ms, [&] { fired.push_back("3s"); });
    runtime.spawn_after(300ms, [&] {
        fired.push_back("300ms");
        // A task that a timer spawns runs at the timer's instant, before later timers.
        runtime.spawn([&] {
            // Reading now() inside the spawned task shows the clock stopped at the 300ms timer's
            // instant instead of jumping to the end of the advance.
            fired.push_back(fmt::format(
                "spawned at {}ms",
                std::chrono::duration_cast<std::chrono::milliseconds>(runtime.now() - start)
                    .count()));
        });
    });
    runtime.spawn_after(3000ms, [&] { fired.push_back("3s second"); });

    EXPECT_EQ(runtime.advance(299ms), 0);
    EXPECT_TRUE(fired.empty());
    runtime.advance(2701ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"300ms", "spawned at 300ms", "3s", "3s second"}));
    EXPECT_EQ(runtime.now() - start, 3000ms);
    EXPECT_EQ(runtime.pending_timers(), 0u);
}

// advance runs only the short tasks and timers, here "short" and "3s", and leaves the dedicated
// task queued. run_dedicated then drains the dedicated queue, including a dedicated task spawned
// during the drain, so it returns 2. The short task spawned from dedicated code waits in the short
// queue until run_pending runs it.
TEST(FakeRuntime, KeepsDedicatedTasksApartFromShortTasksAndTimers) {
    fake::Runtime runtime;
    std::vector<std::string> ran;
    runtime.spawn_dedicated([&] {
        ran.push_back("dedicated");
        runtime.spawn([&] { ran.push_back("short, from dedicated"); });
        runtime.spawn_dedicated([&] { ran.push_back("dedicated, from dedicated"); });
    });
    runtime.spawn([&] { ran.push_back("short"); });
    runtime.spawn_after(3000ms, [&] { ran.push_back("3s"); });

    // Pumping short tasks and the clock never reaches the dedicated queue.
    EXPECT_EQ(runtime.advance(3000ms), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"short", "3s"}));
    EXPECT_EQ(runtime.pending_dedicated(), 1u);

    EXPECT_EQ(runtime.run_dedicated(), 2);
    EXPECT_EQ(ran,
              (std::vector<std::string>{"short", "3s", "dedicated", "dedicated, from dedicated"}));
    EXPECT_EQ(runtime.pending_tasks(), 1u);
    EXPECT_EQ(runtime.run_pending(), 1);
    EXPECT_EQ(ran.back(), "short, from dedicated");
}

// The hook's prevent_close keeps "quor" open, so its raise_close_request returns false. "quor-1"
// closes, and get_window then returns null for it. exit_status stays empty while a window remains.
// Creating a window with a label already in use fails.
TEST(FakeApp, ClosesAWindowUnlessTheHookPreventsItAndEndsWithTheLastWindow) {
    fake::Hooks hooks;
    hooks.window_event = [](Window& window, WindowEvent& event) {
        if (event.kind() == WindowEventKind::close_requested && window.label() == "quor") {
            event.prevent_close();
        }
    };
    auto app = fake::App::make({}, hooks);
    ASSERT_TRUE(app->create_window(window_options("quor")));
    ASSERT_TRUE(app->create_window(window_options("quor-1")));
    EXPECT_FALSE(app->create_window(window_options("quor-1")));

    EXPECT_FALSE(app->window("quor")->raise_close_request());
    EXPECT_TRUE(app->window("quor-1")->raise_close_request());
    EXPECT_EQ(app->get_window("quor-1"), nullptr);
    EXPECT_FALSE(app->exit_status());

    // The app's hooks are replaced with a copy whose window_event is null, so the last window may
    // close. Closing it ends the app with status 0, and the closed window refuses any further
    // operation.
    hooks.window_event = nullptr;
    app->hooks() = hooks;
    auto main = app->window("quor");
    EXPECT_TRUE(main->raise_close_request());
    EXPECT_TRUE(main->closed());
    EXPECT_FALSE(main->show()) << "a closed window's operations fail";
    EXPECT_EQ(app->exit_status(), 0);
}

// fail makes only is_visible report failure, while the fake's own visible() still shows that show
// took effect. actions lists unminimize and show in call order, but not the is_visible query.
TEST(FakeWindow, RecordsOperationsAndFailsOnlyTheOperationItIsToldTo) {
    auto app = fake::App::make();
    auto window = app->create_window(window_options("quor", false));
    ASSERT_TRUE(window);
    auto fake = app->window("quor");
    fake->fail(fake::Window::Operation::is_visible, "no answer");

    EXPECT_TRUE((*window)->unminimize());
    EXPECT_TRUE((*window)->show());
    EXPECT_FALSE((*window)->is_visible());
    EXPECT_TRUE(fake->visible());
    EXPECT_EQ(fake->actions(), (std::vector<std::string>{"unminimize", "show"}));

    bool ran = false;
    // ran is checked right after the call, so with_webview runs the callback before returning. The
    // fake webview records each URL passed to navigate.
    EXPECT_TRUE((*window)->with_webview([&](platform::WebView& webview) {
        ran = true;
        EXPECT_TRUE(webview.navigate("https://example.com/"));
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(fake->webview().navigations(), std::vector<std::string>{"https://example.com/"});
}

// The plugin spec is given positionally, and only its registration under the name window-state is
// checked. setup runs before the while_running step. Of the two exit calls, the first status, 7,
// is the one run returns. The run callback sees ready, a single exit_requested for both calls, and
// then exit.
TEST(FakeBuilder, RunsSetUpThenTheTestsStepsAndEndsWithTheFirstExitStatus) {
    fake::Builder builder;
    builder.plugin(WindowStatePluginSpec{std::nullopt, {}, {}, 23});
    builder.setup([](App& app) -> Result<void> {
        return app.create_window(window_options("quor")) ? Result<void>{} : unexpected("no window");
    });
    builder.while_running([](fake::App& app) {
        app.exit(7);
        app.exit(0);
    });
    auto built = builder.build(Context{});
    ASSERT_TRUE(built);
    std::vector<RunEventKind> seen;
    EXPECT_EQ((*built)->run([&](App&, const RunEvent& event) { seen.push_back(event.kind); }), 7);
    EXPECT_EQ(seen, (std::vector<RunEventKind>{RunEventKind::ready, RunEventKind::exit_requested,
                                               RunEventKind::exit}));
    EXPECT_EQ(builder.app()->plugin_names(), std::vector<std::string>{"window-state"});
    EXPECT_NE(builder.app()->get_window("quor"), nullptr);
}

// When setup fails, run returns 1 and writes the error to standard error with the app's prefix. No
// run event is delivered at all, not even ready.
TEST(FakeBuilder, EndsWithStatusOneWithoutAReadyEventWhenSetUpFails) {
    fake::Builder builder;
    builder.setup([](App&) -> Result<void> { return unexpected("broken"); });
    auto built = builder.build(Context{});
    ASSERT_TRUE(built);
    testing::internal::CaptureStderr();
    EXPECT_EQ((*built)->run(nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Quor] Failed to set up the application: broken\n");
    EXPECT_TRUE(builder.run_events().empty());
}

// manage returns false for a second value of a type already stored and keeps the first one. find
// looks up by exact type, so a type never stored gives null.
TEST(StateStore, FindsAValueByItsTypeAndKeepsTheFirstOfEachType) {
    struct Counter {
        int value;
    };
    StateStore store;
    EXPECT_EQ(store.find<Counter>(), nullptr);
    EXPECT_TRUE(store.manage(std::make_shared<Counter>(Counter{1})));
    EXPECT_FALSE(store.manage(std::make_shared<Counter>(Counter{2})));
    EXPECT_EQ(store.find<Counter>()->value, 1);
    EXPECT_EQ(store.find<int>(), nullptr);
}

}  // namespace
}  // namespace quor::shell
