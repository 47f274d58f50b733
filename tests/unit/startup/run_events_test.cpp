/*
 * Exercises the second-launch and run-event handlers against a fake window app that has the
 * multi-window state in place. A second launch does nothing without a main window. In multi-window
 * mode it opens a further window, quor-1, and leaves the hidden main window and the unsettled
 * visibility as they were. The last-URL file is written only for the exit event when restore is
 * requested.
 */
#include "app/startup/run_events.hpp"

#include <gtest/gtest.h>

#include "unit/window/window_fixture.hpp"

namespace quor {
namespace {

using namespace std::chrono_literals;
using shell::RunEventKind;
using testing_support::WindowFixture;

class RunEvents : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Set up before each test so the handlers run with the multi-window state already present.
        manage_multi_window_state();
    }
    std::shared_ptr<shell::fake::Window> make_main() {
        shell::WindowOptions options;
        options.label = "quor";
        // Created hidden so the tests can check that a second launch does not show it.
        options.visible = false;
        EXPECT_TRUE(app().create_window(options));
        return app().window("quor");
    }
};

TEST_F(RunEvents, SecondLaunchWithoutAMainWindowDoesNothing) {
    handle_second_instance({m_visibility, false}, app(), {"quor", "--flag"}, "/tmp");
    EXPECT_TRUE(app().created_windows().empty());
    EXPECT_FALSE(m_visibility->visibility_settled);
}

TEST_F(RunEvents, SecondLaunchInMultiWindowModeOpensAFurtherWindowAndLeavesTheMainOne) {
    auto main = make_main();
    handle_second_instance({m_visibility, true}, app(), {}, "");
    // The further window is looked up only after the queued runtime work has run.
    app().fake_runtime().run_pending();
    ASSERT_TRUE(app().window("quor-1"));
    EXPECT_FALSE(main->visible());
    EXPECT_FALSE(m_visibility->visibility_settled);
}

TEST_F(RunEvents, OnlyTheExitEventWithTheRestoreFlagSavesTheLastUrl) {
    auto main = make_main();
    main->set_current_url("https://example.com/inbox");
    const auto last_url = app_data_folder() / "last-url.txt";
    struct Case {
        RunEventKind kind;
        bool restore;
    };
    // An exit without restore, and exit_requested and ready with restore, all leave no file; only
    // the exit with restore below writes it.
    for (const Case& c : {Case{RunEventKind::exit, false}, Case{RunEventKind::exit_requested, true},
                          Case{RunEventKind::ready, true}}) {
        handle_run_event(c.restore, app(), {c.kind, 0, {}, {}});
        EXPECT_FALSE(std::filesystem::exists(last_url)) << static_cast<int>(c.kind);
    }
    handle_run_event(true, app(), {RunEventKind::exit, 0, {}, {}});
    EXPECT_TRUE(std::filesystem::exists(last_url));
}

}  // namespace
}  // namespace quor
