/*
 * Tests how a window gets the application icon. A fake platform supplies the executable's icon,
 * and a fake shell window records each set_icon call. The fixture builds the app with a default
 * icon and creates windows by label. reapply_window_icon is called with a shared AppIconCell, and
 * the tests expect its extraction result to be reused across calls and windows. Each failure is
 * expected to print a single stderr line.
 */
#include "app/window/window_icon.hpp"

#include <gtest/gtest.h>

#include "platform/fake/executable_icon.hpp"
#include "unit/window/window_fixture.hpp"

namespace quor {
namespace {

using platform::fake::ExecutableIcon;
using testing_support::WindowFixture;

class WindowIcon : public WindowFixture {
  protected:
    std::shared_ptr<shell::fake::Window> window(const std::string& label) {
        shell::WindowOptions options;
        options.label = label;
        EXPECT_TRUE(app().create_window(options));
        return app().window(label);
    }
    // There is one cell per test, since gtest builds a fresh fixture for each test, and every
    // window in a test shares it.
    AppIconCell m_cell;
};

TEST_F(WindowIcon, DefaultIconThenTheExecutablesIconExtractedOncePerCell) {
    shell::Image default_icon(1, 1, {1, 2, 3, 4});
    make_app_with_icon(default_icon);
    auto first = window("quor");
    auto second = window("quor-1");
    // Three rounds over two windows make six calls, and the executable's icon must still be loaded
    // only once.
    for (int i = 0; i < 3; ++i) {
        reapply_window_icon(*first, m_cell);
        reapply_window_icon(*second, m_cell);
    }
    EXPECT_EQ(app().fake_executable_icon().load_count(), 1);
    auto actions = first->actions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "set_icon"), 6);
    ASSERT_TRUE(first->icon());
    EXPECT_EQ(first->icon()->width(), 32u);  // the executable's large icon came last
}

TEST_F(WindowIcon, ExecutableWithoutIconIsLoggedOnceWithItsPathAndTheDefaultStays) {
    shell::Image default_icon(1, 1, {1, 2, 3, 4});
    make_app_with_icon(default_icon);
    app().fake_executable_icon().set_icon(unexpected("no icon resource"));
    auto main = window("quor");
    ::testing::internal::CaptureStderr();
    // Two calls but only one expected log line: the failed extraction is not retried or reported
    // again, and the 1-pixel-wide default stays.
    reapply_window_icon(*main, m_cell);
    reapply_window_icon(*main, m_cell);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to extract the app icon from /usr/bin/quor.\n");
    ASSERT_TRUE(main->icon());
    EXPECT_EQ(main->icon()->width(), 1u);
}

TEST_F(WindowIcon, UnresolvableExecutableAndWindowHandleAreLogged) {
    app().fake_executable_icon().set_executable_path(unexpected("no /proc"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_app_icon(app().fake_executable_icon()).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to resolve the app executable for its icon: no /proc\n");

    app().fake_executable_icon().set_executable_path(std::filesystem::path("/usr/bin/quor"));
    auto main = window("quor");
    // A window whose native handle fails gets a logged reason and no icon.
    main->fail(shell::fake::Window::Operation::native_handle, "not realised");
    ::testing::internal::CaptureStderr();
    reapply_window_icon(*main, m_cell);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to resolve the window handle for its icon: not realised\n");
    EXPECT_FALSE(main->icon());
}

}  // namespace
}  // namespace quor
