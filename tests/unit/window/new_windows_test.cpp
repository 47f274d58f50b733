/*
 * Checks how further windows are numbered and opened. next_window_label counts up in a
 * MultiWindowState and gives quor-1, quor-2 and so on. open_new_window builds tray windows hidden
 * on the start address in a runtime task, and a fallback shows them after three seconds. The
 * handler from new_window_handler answers a page's request for a window with create or deny. It
 * depends on the first configured window's new_window flag, on whether the address is about:blank
 * and on whether the engine supplied an opener.
 */
#include "app/window/new_windows.hpp"

#include <gtest/gtest.h>

#include "app/window/window_builder.hpp"
#include "unit/window/window_fixture.hpp"

namespace quor {
namespace {

using namespace std::chrono_literals;
using testing_support::WindowFixture;

class NewWindows : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Kept so tests can read window_counter and see which numbers were spent.
        m_state = manage_multi_window_state();
    }
    shell::NewWindowResponse request(const std::string& url,
                                     shell::NewWindowFeatures features = {}) {
        // Built on each call, so a test may change m_config.windows[0].new_window before
        // requesting.
        auto handler =
            new_window_handler(app(), m_config, m_shell_config, m_config.windows[0].new_window);
        return handler(url, features);
    }

    std::shared_ptr<MultiWindowState> m_state;
};

TEST_F(NewWindows, LabelsCountUpAndAreNeverReused) {
    // A fresh local state, independent of the fixture's, so the count starts at 1.
    MultiWindowState state;
    EXPECT_EQ(next_window_label(state), "quor-1");
    EXPECT_EQ(next_window_label(state), "quor-2");
    EXPECT_EQ(next_window_label(state), "quor-3");
}

TEST_F(NewWindows, TrayWindowsAreBuiltHiddenOnTheStartUrlAndShownByTheFallback) {
    // A saved last address is written to show that tray windows ignore it and load the start
    // address.
    write_last_url_file("https://example.com/saved");
    for (int i = 0; i < 3; ++i) open_new_window(app());
    // Each window is built by a runtime task, not by the caller.
    EXPECT_TRUE(app().created_windows().empty());
    app().fake_runtime().run_pending();
    ASSERT_EQ(app().created_windows().size(), 3u);
    for (const char* label : {"quor-1", "quor-2", "quor-3"}) {
        auto window = app().window(label);
        ASSERT_TRUE(window) << label;
        EXPECT_FALSE(window->visible());
        EXPECT_EQ(window->options().title, "tolvine");
        EXPECT_EQ(window->webview().navigations(),
                  std::vector<std::string>{"https://example.com/"});
    }
    // Three seconds is when the fallback shows each window that is still hidden.
    app().fake_runtime().advance(3s);
    for (const char* label : {"quor-1", "quor-2", "quor-3"}) {
        EXPECT_TRUE(app().window(label)->visible()) << label;
    }
}

TEST_F(NewWindows, BlankPopupOpensAVisibleWindowTitledAboutBlankWhenNewWindowIsOff) {
    auto answer = request("about:blank");
    ASSERT_TRUE(std::holds_alternative<shell::NewWindowCreate>(answer));
    auto window = app().window("quor-1");
    ASSERT_TRUE(window);
    EXPECT_EQ(std::get<shell::NewWindowCreate>(answer).window, window);
    EXPECT_TRUE(window->visible());
    EXPECT_TRUE(window->focused());
    EXPECT_EQ(window->title(), "about:blank");
    // The address goes into the creation options instead of a navigation, so the view starts on
    // about:blank with no load of its own.
    EXPECT_EQ(window->options().url, shell::WebViewUrl(shell::ExternalUrl{"about:blank"}));
    EXPECT_TRUE(window->webview().navigations().empty());
}

TEST_F(NewWindows, OtherRequestsAreRefusedWhenNewWindowIsOffAndSpendNoNumber) {
    for (const char* url : {"https://example.com/", "about:srcdoc", "not a url"}) {
        EXPECT_TRUE(std::holds_alternative<shell::NewWindowDeny>(request(url))) << url;
    }
    EXPECT_TRUE(app().created_windows().empty());
    // A refused request leaves the counter at 0, so no label is consumed.
    EXPECT_EQ(m_state->window_counter.load(), 0u);
}

// The tray window took quor-1, so the requested one gets quor-2 from the same counter.
TEST_F(NewWindows, WithNewWindowOnARequestGetsItsSizeTitleAndTheSharedNumber) {
    m_config.windows[0].new_window = true;
    open_new_window(app());
    app().fake_runtime().run_pending();
    auto answer = request("https://docs.example.org:8443/page",
                          shell::NewWindowFeatures{shell::LogicalSize{500, 300}, {}, nullptr});
    ASSERT_TRUE(std::holds_alternative<shell::NewWindowCreate>(answer));
    auto window = app().window("quor-2");
    ASSERT_TRUE(window);
    // The title is the request's host without its port.
    EXPECT_EQ(window->title(), "docs.example.org");
    EXPECT_EQ(window->options().inner_size, (shell::LogicalSize{500, 300}));
    EXPECT_TRUE(window->focused());
    EXPECT_EQ(window->webview().navigations(),
              std::vector<std::string>{"https://docs.example.org:8443/page"});
}

TEST_F(NewWindows, ARequestFromAPageKeepsTheEnginesOwnLoadInsteadOfLoadingTheAddressAgain) {
    // The engine's request may be a form's POST, which only the view related to its opener
    // carries; a second load would turn it into a GET.
    struct Opener : shell::NewWindowOpener {};
    m_config.windows[0].new_window = true;
    auto answer = request("https://example.com/compose",
                          shell::NewWindowFeatures{{}, {}, std::make_shared<Opener>()});
    ASSERT_TRUE(std::holds_alternative<shell::NewWindowCreate>(answer));
    auto window = app().window("quor-1");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "example.com");
    // With an opener present, the window gets no navigation of its own.
    EXPECT_TRUE(window->webview().navigations().empty());
}

TEST_F(NewWindows, FailedRequestLogsRefusesAndSpendsItsNumber) {
    m_config.windows[0].new_window = true;
    app().fail_window_creation("no display");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(std::holds_alternative<shell::NewWindowDeny>(request("https://example.com/")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to open requested window: no display\n");
    // The failed request spent quor-1, so the next success is quor-2.
    app().fail_window_creation(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<shell::NewWindowCreate>(request("https://example.com/")));
    EXPECT_TRUE(app().window("quor-2"));
}

TEST_F(NewWindows, FailedFurtherWindowIsDroppedSilently) {
    app().fail_window_creation("no display");
    ::testing::internal::CaptureStderr();
    build_further_window(m_app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The counter advanced to 1 even though the build failed and nothing was logged.
    EXPECT_EQ(m_state->window_counter.load(), 1u);
}

}  // namespace
}  // namespace quor
