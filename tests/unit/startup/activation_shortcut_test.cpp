/*
 * These tests exercise register_activation_shortcut against the fake app. The fixture opens a
 * visible main window labelled "quor", and press() fires the fake global shortcut in its pressed
 * state. The tests cover the 300 ms debounce, the visibility toggle, the settled flag, and the
 * messages logged when the shortcut text, the plugin or the binding fails.
 */
#include "app/startup/activation_shortcut.hpp"

#include <gtest/gtest.h>

#include "unit/window/window_fixture.hpp"

namespace quor {
namespace {

using namespace std::chrono_literals;
using shell::ShortcutState;
using testing_support::WindowFixture;

class ActivationShortcut : public WindowFixture {
  protected:
    // Every test starts with the main window already visible, so an accepted press first hides it.
    void SetUp() override {
        WindowFixture::SetUp();
        shell::WindowOptions options;
        options.label = "quor";
        options.visible = true;
        ASSERT_TRUE(app().create_window(options));
        m_main = app().window("quor");
    }
    // The default text differs in case from the "ctrl+alt+q" registered in the first test, and
    // that test still expects presses to toggle the window.
    void press(const std::string& text = "Ctrl+Alt+Q") {
        app().fake_global_shortcut()->trigger(app(), *shell::parse_shortcut(text),
                                              ShortcutState::pressed);
    }
    std::shared_ptr<shell::fake::Window> m_main;
};

TEST_F(ActivationShortcut, PressTogglesOutsideTheDebounceAndSettlesVisibility) {
    register_activation_shortcut(app(), "ctrl+alt+q", m_visibility);
    ASSERT_TRUE(app().fake_global_shortcut());
    EXPECT_EQ(app().fake_global_shortcut()->registered().size(), 1u);

    // The press lands within 300 ms of registration and is dropped, so the window stays visible.
    press();  // within 300 ms of registration
    EXPECT_TRUE(m_main->visible());
    // Exactly 300 ms after registration, the press is accepted and hides the window.
    app().fake_runtime().advance(300ms);
    press();
    EXPECT_FALSE(m_main->visible());
    EXPECT_TRUE(m_visibility->visibility_settled);

    app().fake_runtime().advance(299ms);
    press();  // ignored, and the next 300 ms count from the accepted press
    app().fake_runtime().advance(1ms);
    // A release 300 ms after the accepted press does not toggle the window. The press right after
    // it, still 300 ms after the accepted one, shows the window again.
    app().fake_global_shortcut()->trigger(app(), *shell::parse_shortcut("Ctrl+Alt+Q"),
                                          ShortcutState::released);
    EXPECT_FALSE(m_main->visible());
    press();
    EXPECT_TRUE(m_main->visible());
}

// A press of a different shortcut restarts the debounce without toggling. A press of the
// registered shortcut 100 ms later is then dropped: the window stays visible and nothing is
// settled.
TEST_F(ActivationShortcut, AnotherShortcutOnlyMovesTheDebounce) {
    register_activation_shortcut(app(), "Ctrl+Alt+Q", m_visibility);
    app().fake_runtime().advance(1s);
    press("Ctrl+Alt+W");
    EXPECT_TRUE(m_main->visible());
    app().fake_runtime().advance(100ms);
    press();
    EXPECT_TRUE(m_main->visible());
    EXPECT_FALSE(m_visibility->visibility_settled);
}

TEST_F(ActivationShortcut, FailuresAreLoggedAndLeaveNoShortcut) {
    ::testing::internal::CaptureStderr();
    // Text that does not parse is logged and no global shortcut plugin is set up.
    register_activation_shortcut(app(), "Ctrl+Nope", m_visibility);
    const std::string invalid = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(invalid.starts_with("[Quor] Invalid activation shortcut 'Ctrl+Nope': ")) << invalid;
    EXPECT_FALSE(app().fake_global_shortcut());

    // A plugin that fails to load is logged with "continuing without it", and registration does
    // not throw.
    app().fail_global_shortcut_plugin("no X11");
    ::testing::internal::CaptureStderr();
    register_activation_shortcut(app(), "Ctrl+Q", m_visibility);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to register global shortcut plugin 'Ctrl+Q': no X11; continuing "
              "without it.\n");

    // A fresh app is made so that the plugin failure does not carry into the binding case.
    make_app();
    app().fail_global_shortcut_binding("already grabbed");
    ::testing::internal::CaptureStderr();
    register_activation_shortcut(app(), "Ctrl+Q", m_visibility);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to bind global shortcut 'Ctrl+Q': already grabbed\n");
    ASSERT_TRUE(app().fake_global_shortcut());
    // When binding fails, the plugin exists but holds no registered shortcut.
    EXPECT_TRUE(app().fake_global_shortcut()->registered().empty());
}

}  // namespace
}  // namespace quor
