/*
 * Tests the view and application commands called directly on an app with a window labelled "quor"
 * and the window-state and opener plugins. The cases cover set_zoom's clamping and its error text,
 * and update_theme_mode across several windows when one of them fails. Webview_navigate is covered
 * both through the web view's own history and through injected scripts when the web view cannot be
 * reached, along with which failures are logged. Further cases cover set_title_bar_color,
 * quit_app's state saving and exit, and reveal_download through LastDownload and the opener.
 */
#include "app/invoke/view_commands.hpp"
#include "app/invoke/application_commands.hpp"
#include "app/invoke/download/last_download.hpp"
#include "app/window/multi_window_state.hpp"
#include "shell/fake/app.hpp"
#include "util/embedded_resources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quor::invoke {
namespace {

using Operation = shell::fake::Window::Operation;
using WebViewOperation = platform::fake::WebView::Operation;

class ViewCommands : public ::testing::Test {
  protected:
    ViewCommands() {
        main = window("quor");
        app->add_plugin(shell::WindowStatePluginSpec{});
        app->add_plugin(shell::OpenerPluginSpec{});
    }
    // Creates a window with the given label and returns the app's handle to it.
    std::shared_ptr<shell::fake::Window> window(const std::string& label) {
        shell::WindowOptions options;
        options.label = label;
        (void)app->create_window(options);
        return app->window(label);
    }

    std::shared_ptr<shell::fake::App> app = shell::fake::App::make();
    std::shared_ptr<shell::fake::Window> main;
};

// The factor is percent / 100, clamped to 0.3–2.0. For example, 10 gives 0.3, 500 gives 2.0 and
// 100.5 gives 1.005. The bounds 30 and 200 are kept as given.
TEST_F(ViewCommands, SetZoomKeepsTheFactorBetween03And2) {
    const std::vector<std::pair<double, double>> cases = {
        {150, 1.5}, {10, 0.3},      {500, 2.0}, {0, 0.3},
        {-1, 0.3},  {100.5, 1.005}, {30, 0.3},  {200, 2.0},
    };
    for (const auto& [percent, factor] : cases) {
        ASSERT_TRUE(set_zoom(*main, percent));
        EXPECT_DOUBLE_EQ(main->zoom(), factor) << percent;
    }
    main->fail(Operation::set_zoom, "gone");
    EXPECT_EQ(set_zoom(*main, 120).error(), "Failed to set zoom: gone");
}

// Only the exact string "dark" gives dark, and "Dark", "DARK" and the empty string all give light.
// The cases alternate so that each switch back is checked.
TEST_F(ViewCommands, UpdateThemeModeTurnsEveryWindowDarkOnlyForExactlyDark) {
    const auto second = window("quor-1");
    const auto third = window("quor-2");
    // The second window fails to take a theme, and the third must still be updated.
    second->fail(Operation::set_theme, "cannot");
    const std::vector<std::pair<std::string, shell::Theme>> cases = {
        {"dark", shell::Theme::dark},   {"Dark", shell::Theme::light}, {"dark", shell::Theme::dark},
        {"DARK", shell::Theme::light},  {"dark", shell::Theme::dark},  {"", shell::Theme::light},
        {"light", shell::Theme::light},
    };
    for (const auto& [mode, theme] : cases) {
        update_theme_mode(*app, mode);
        EXPECT_EQ(main->set_theme_value(), theme) << mode;
        EXPECT_EQ(third->set_theme_value(), theme) << mode << ": a failing window stopped the rest";
    }
}

// Back and forward go to the web view, while reload goes to the window. No script is evaluated.
TEST_F(ViewCommands, WebviewNavigateStepsTheWebViewsOwnHistory) {
    ASSERT_TRUE(webview_navigate(*main, "back"));
    ASSERT_TRUE(webview_navigate(*main, "forward"));
    ASSERT_TRUE(webview_navigate(*main, "reload"));
    EXPECT_EQ(main->webview().actions(), (std::vector<std::string>{"go_back", "go_forward"}));
    EXPECT_EQ(main->actions(), std::vector<std::string>{"reload"});
    EXPECT_TRUE(main->evaluated_scripts().empty());

    // Without history the web view refuses the step; the command still succeeds, silently.
    main->webview().fail(WebViewOperation::go_back, "no earlier page");
    ::testing::internal::CaptureStderr();
    // A refused history step still returns success and writes nothing to stderr.
    EXPECT_TRUE(webview_navigate(*main, "back"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// When the web view cannot be reached, back and forward evaluate the embedded history scripts
// instead.
TEST_F(ViewCommands, WebviewNavigateRunsTheHistoryScriptWhenTheWebViewIsOutOfReach) {
    main->fail(Operation::with_webview, "no web view");
    ASSERT_TRUE(webview_navigate(*main, "back"));
    ASSERT_TRUE(webview_navigate(*main, "forward"));
    EXPECT_EQ(main->evaluated_scripts(),
              (std::vector<std::string>{
                  std::string(*embedded::resource("src/inject/history_back.js")),
                  std::string(*embedded::resource("src/inject/history_forward.js"))}));
    // The back script must call window.history.back().
    EXPECT_NE(main->evaluated_scripts()[0].find("window.history.back()"), std::string::npos);

    // Once evaluating the script also fails, the command still succeeds, but the failure is logged
    // with the "[Quor]" prefix.
    main->fail(Operation::eval, "page gone");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(webview_navigate(*main, "forward"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to step webview history: page gone\n");
}

// A failed reload is logged and still succeeds. Actions are matched exactly, so a capitalised
// word, a trailing space, the empty string or "go" each get the unknown-action error and never
// reach the web view.
TEST_F(ViewCommands, WebviewNavigateLogsAFailedReloadAndRefusesOtherActions) {
    main->fail(Operation::reload, "crashed");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(webview_navigate(*main, "reload"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to reload webview: crashed\n");

    for (const std::string action : {"Back", "reload ", "", "go"}) {
        EXPECT_EQ(
            webview_navigate(*main, action).error(),
            "Unknown webview_navigate action '" + action + "' (expected reload|back|forward)");
    }
    EXPECT_TRUE(main->webview().actions().empty());
}

// The call must leave the window's action list and theme exactly as they were.
TEST_F(ViewCommands, SetTitleBarColorChangesNothing) {
    const auto before = main->actions();
    set_title_bar_color(*main, 255, 0, 0);
    EXPECT_EQ(main->actions(), before);
    EXPECT_FALSE(main->set_theme_value().has_value());
}

// The saved flags are 31 when there is no MultiWindowState or its first window is not full screen,
// and 63 (31 plus 32) when it is. The second window is given the opposite flag to show that only
// the first one counts.
TEST_F(ViewCommands, QuitAppSavesTheWindowStateWithItsFlagsThenExitsWith0) {
    struct Case {
        std::string name;
        std::optional<bool> first_window_fullscreen;  // none: no MultiWindowState
        std::uint32_t flags;
    };
    const std::vector<Case> cases = {
        {"without the shared window state", std::nullopt, 31},
        {"first window not full screen", false, 31},
        {"first window full screen", true, 63},
    };
    for (const auto& c : cases) {
        auto quitting = shell::fake::App::make();
        quitting->add_plugin(shell::WindowStatePluginSpec{});
        if (c.first_window_fullscreen) {
            auto state = std::make_shared<MultiWindowState>();
            state->quor_config.windows.resize(2);
            state->quor_config.windows[0].fullscreen = *c.first_window_fullscreen;
            state->quor_config.windows[1].fullscreen = !*c.first_window_fullscreen;
            quitting->state().manage(state);
        }
        quit_app(*quitting);
        // Exactly one save happens, and it comes before the exit with status 0.
        EXPECT_EQ(quitting->fake_window_state()->saves(), std::vector<std::uint32_t>{c.flags})
            << c.name;
        EXPECT_EQ(quitting->exit_status(), 0) << c.name;
    }
}

// A failing save is neither logged nor allowed to stop the exit.
TEST_F(ViewCommands, QuitAppExitsEvenWhenTheStateCannotBeSaved) {
    app->fake_window_state()->fail("read-only folder");
    ::testing::internal::CaptureStderr();
    quit_app(*app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(app->exit_status(), 0);
}

// While the page keeps its window open, quit_app neither saves nor exits. Clearing that flag lets
// the next call exit.
TEST_F(ViewCommands, QuitAppDoesNothingWhenAPageKeepsItsWindowOpen) {
    main->set_page_keeps_open(true);
    quit_app(*app);
    EXPECT_TRUE(app->fake_window_state()->saves().empty());
    EXPECT_FALSE(app->exit_status().has_value());

    main->set_page_keeps_open(false);
    quit_app(*app);
    EXPECT_EQ(app->exit_status(), 0);
}

// Uses a folder named from the run's random seed and the test name, created before each test and
// removed after it.
class RevealDownload : public ViewCommands {
  protected:
    RevealDownload() { std::filesystem::create_directories(folder); }
    ~RevealDownload() override { std::filesystem::remove_all(folder); }
    std::filesystem::path file(const std::string& name) {
        std::ofstream(folder / name) << "x";
        return folder / name;
    }
    // The outcome of reveal_download, which the fake opener gives at once.
    Result<void> revealed() {
        std::optional<Result<void>> outcome;
        reveal_download(*app, [&outcome](Result<void> given) { outcome = std::move(given); });
        // A missing callback becomes an error result, so the tests fail instead of reading an
        // empty optional.
        if (!outcome) return unexpected("reveal_download gave no answer");
        return *outcome;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quor-reveal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// Having no LastDownload and having one with nothing recorded give the same error, and the opener
// is never called.
TEST_F(RevealDownload, HasNothingToShowBeforeAnyDownload) {
    EXPECT_EQ(revealed().error(), "No finished download to show");
    app->state().manage(std::make_shared<LastDownload>());
    EXPECT_EQ(revealed().error(), "No finished download to show");
    EXPECT_TRUE(app->fake_opener()->revealed().empty());
}

// The second record replaces the first, and the same file can be revealed again and again. The
// opener gets its canonical path each time.
TEST_F(RevealDownload, ShowsTheLatestOfTwoDownloadsAgainAndAgain) {
    auto last = std::make_shared<LastDownload>();
    app->state().manage(last);
    last->record(file("first.txt"));
    last->record(file("second.txt"));
    ASSERT_TRUE(revealed());
    ASSERT_TRUE(revealed());
    const auto second = std::filesystem::canonical(folder / "second.txt");
    EXPECT_EQ(app->fake_opener()->revealed(), (std::vector<std::filesystem::path>{second, second}));
}

// The expected error is taken from the opener itself for the deleted path. Reveal_download must
// pass that error through unchanged.
TEST_F(RevealDownload, PassesTheOpenersErrorThroughForADeletedFile) {
    auto last = std::make_shared<LastDownload>();
    app->state().manage(last);
    const auto gone = file("gone.txt");
    last->record(gone);
    std::filesystem::remove(gone);
    std::optional<Result<void>> expected;
    app->fake_opener()->reveal_item_in_dir(gone, [&](Result<void> outcome) { expected = outcome; });
    ASSERT_TRUE(expected.has_value());
    ASSERT_FALSE(*expected);
    EXPECT_EQ(revealed().error(), expected->error());
}

}  // namespace
}  // namespace quor::invoke
