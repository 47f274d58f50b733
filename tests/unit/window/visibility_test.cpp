/*
 * Checks when windows are shown, hidden and focused. A fake app whose hooks pass page loads and
 * window events to handle_page_load and handle_window_event is built, sharing m_visibility with
 * the main-window helpers. The main window "quor" is revealed once, by its first finished load of
 * a non-about page or by a three-second fallback; either sets visibility_settled, and later loads
 * then leave it alone. Further windows quor-N are shown on every load while hidden. Toggle, show
 * all and hide all act on every window, and a close request saves the address and may hide instead
 * of close.
 */
#include "app/window/visibility.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "app/window/window_hooks.hpp"
#include "unit/window/window_fixture.hpp"

namespace quor {
namespace {

using namespace std::chrono_literals;
using shell::PageLoadEvent;
using shell::fake::Window;
using testing_support::WindowFixture;

class Visibility : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        shell::fake::Hooks hooks;
        // The hooks capture this and read the hook states when an event fires, so tests may change
        // m_page_load or m_window_event after SetUp.
        hooks.page_load = [this](shell::Window& webview, const shell::PageLoadPayload& payload) {
            handle_page_load(m_page_load, webview, payload);
        };
        hooks.window_event = [this](shell::Window& window, shell::WindowEvent& event) {
            handle_window_event(m_window_event, window, event);
        };
        shell::fake::AppOptions options;
        options.identifier = m_shell_config.identifier;
        options.home = m_home;
        // Replaces the app made by WindowFixture::SetUp with one that has these hooks.
        m_app = shell::fake::App::make(std::move(options), std::move(hooks));
        // Both hook states share the fixture's visibility state, so a test that replaces
        // m_visibility must run SetUp again.
        m_page_load.visibility = m_visibility;
        m_window_event.visibility = m_visibility;
    }

    std::shared_ptr<Window> create(const std::string& label, bool visible = false) {
        shell::WindowOptions options;
        options.label = label;
        options.visible = visible;
        EXPECT_TRUE(app().create_window(std::move(options)));
        return app().window(label);
    }
    // Counts "show" actions, so a window revealed twice is caught even though it looks the same.
    int shows(const Window& window) {
        auto actions = window.actions();
        return static_cast<int>(std::count(actions.begin(), actions.end(), "show"));
    }
    shell::fake::Runtime& runtime() { return app().fake_runtime(); }

    PageLoadHookState m_page_load;
    WindowEventHookState m_window_event;
};

TEST_F(Visibility, FirstPageLoadBeforeTheFallbackRevealsTheMainWindowOnce) {
    auto main = create("quor");
    fallback_show_main_window(main, m_visibility);
    // A started event and a finished about:blank both leave the main window hidden.
    main->raise_page_load(PageLoadEvent::started, "https://example.com/");
    main->raise_page_load(PageLoadEvent::finished, "about:blank");
    runtime().run_pending();
    EXPECT_FALSE(main->visible());

    main->raise_page_load(PageLoadEvent::finished, "https://example.com/");
    runtime().run_pending();
    EXPECT_TRUE(main->visible());
    EXPECT_TRUE(m_visibility->visibility_settled);
    runtime().advance(3s);
    main->raise_page_load(PageLoadEvent::finished, "https://example.com/next");
    runtime().run_pending();
    // Neither the fallback after three seconds nor a later load shows it again.
    EXPECT_EQ(shows(*main), 1);
}

TEST_F(Visibility, FallbackRevealsASlowMainWindowAfterThreeSecondsAndTheLaterLoadNot) {
    auto main = create("quor");
    fallback_show_main_window(main, m_visibility);
    // At 2999 ms it is still hidden; the fallback fires at exactly 3000 ms.
    runtime().advance(2999ms);
    EXPECT_FALSE(main->visible());
    runtime().advance(1ms);
    EXPECT_TRUE(main->visible());
    main->hide().value();
    main->raise_page_load(PageLoadEvent::finished, "https://example.com/");
    runtime().run_pending();
    // The fallback settled visibility, so a later load does not show a window the user hid.
    EXPECT_FALSE(main->visible());
}

TEST_F(Visibility, PageLoadAndFallbackRacingOnThreadsRevealOnce) {
    auto main = create("quor");
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) {
        // Eight threads race the one-time show; exactly one of them may show the window.
        racers.emplace_back([&] { show_main_window_once(main, m_visibility); });
    }
    for (auto& racer : racers) racer.join();
    runtime().run_pending();
    EXPECT_EQ(shows(*main), 1);
}

// The tray, the shortcut and the runtime's workers reach the windows from threads of their own
// while further windows are still being built; under ThreadSanitizer this shows any unguarded
// state on the way.
TEST_F(Visibility, ShowHideAndToggleFromSeveralThreadsWhileWindowsAreBuiltLeaveEveryWindowUsable) {
    auto main = create("quor");
    fallback_show_main_window(main, m_visibility);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) toggle_app_visibility(app());
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) hide_all_windows(app());
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) show_all_windows(app());
    });
    threads.emplace_back([&] {
        for (int i = 1; i <= 10; ++i) create("quor-" + std::to_string(i));
    });
    for (int i = 0; i < 50; ++i) {
        main->raise_page_load(PageLoadEvent::finished, "https://example.com/");
        runtime().advance(100ms);
    }
    for (auto& thread : threads) thread.join();
    runtime().run_pending();

    show_all_windows(app());
    // Ten further windows plus the main one all exist and each can still be shown.
    EXPECT_EQ(app().windows().size(), 11u);
    for (auto& [label, window] : app().windows())
        EXPECT_TRUE(window->is_visible().value()) << label;
    EXPECT_GE(shows(*main), 1);
}

TEST_F(Visibility, HideFromTheTrayBeforeTheFirstLoadKeepsTheMainWindowHidden) {
    auto main = create("quor", true);
    fallback_show_main_window(main, m_visibility);
    m_visibility->visibility_settled = true;  // what the tray's hide item stores
    hide_all_windows(app());
    main->raise_page_load(PageLoadEvent::finished, "https://example.com/");
    // Five seconds passes the fallback time too, which must respect the settled flag.
    runtime().advance(5s);
    EXPECT_FALSE(main->visible());
}

TEST_F(Visibility, StartHiddenKeepsTheMainWindowHiddenThroughLoads) {
    // Set before loads; the hook reads it on each event.
    m_page_load.start_hidden = true;
    auto main = create("quor");
    for (int i = 0; i < 3; ++i) main->raise_page_load(PageLoadEvent::finished, "https://e.com/");
    runtime().advance(5s);
    EXPECT_FALSE(main->visible());
    EXPECT_FALSE(m_visibility->visibility_settled);
}

TEST_F(Visibility, AboutPagesInAnyCaseShowNothing) {
    auto main = create("quor");
    auto further = create("quor-1");
    // The scheme is compared without regard to case, and srcdoc counts like blank.
    for (const char* url : {"about:blank", "ABOUT:blank", "About:srcdoc"}) {
        main->raise_page_load(PageLoadEvent::finished, url);
        further->raise_page_load(PageLoadEvent::finished, url);
    }
    runtime().run_pending();
    EXPECT_FALSE(main->visible());
    EXPECT_FALSE(further->visible());
    EXPECT_FALSE(m_visibility->visibility_settled);
}

TEST_F(Visibility, FurtherWindowIsShownWheneverAPageLoadsWhileItIsHidden) {
    auto further = create("quor-2");
    // A label not of the form quor-N is not a further window and stays hidden.
    auto other = create("other");
    further->raise_page_load(PageLoadEvent::finished, "https://example.com/");
    other->raise_page_load(PageLoadEvent::finished, "https://example.com/");
    EXPECT_TRUE(further->visible());
    EXPECT_TRUE(further->focused());
    EXPECT_FALSE(other->visible());
    EXPECT_FALSE(m_visibility->visibility_settled);  // only the main window settles it

    // Showing is not one-time for further windows: hiding and loading again shows it again.
    further->hide().value();
    further->raise_page_load(PageLoadEvent::finished, "https://example.com/again");
    EXPECT_TRUE(further->visible());
}

TEST_F(Visibility, FurtherWindowFallbackShowsItOnlyIfStillHidden) {
    auto further = create("quor-1");
    fallback_show_window(further);
    runtime().advance(3s);
    EXPECT_TRUE(further->visible());
    EXPECT_TRUE(further->focused());

    auto shown = create("quor-2", true);
    fallback_show_window(shown);
    runtime().advance(3s);
    // A window already visible at the fallback time gets no extra show.
    EXPECT_EQ(shows(*shown), 0);
}

TEST_F(Visibility, WindowWhoseVisibilityCannotBeAskedIsLeftAlone) {
    auto window = create("quor-1");
    // With is_visible failing, show_window cannot tell whether to show and does nothing.
    window->fail(Window::Operation::is_visible, "gone");
    show_window(*window);
    EXPECT_EQ(shows(*window), 0);
}

TEST_F(Visibility, ToggleHidesAllWhenAnyWindowIsVisibleAndNotMinimised) {
    auto main = create("quor", true);
    auto further = create("quor-1");
    // main is visible and not minimised, so toggle hides every window, further ones included.
    toggle_app_visibility(app());
    EXPECT_FALSE(main->visible());
    EXPECT_FALSE(further->visible());
}

TEST_F(Visibility, ToggleWithEveryWindowMinimisedRestoresShowsAndFocusesTheMainWindow) {
    auto further = create("quor-1", true);
    auto main = create("quor", true);
    further->minimize().value();
    main->minimize().value();
    toggle_app_visibility(app());
    for (auto& window : {main, further}) {
        EXPECT_TRUE(window->visible());
        EXPECT_FALSE(window->minimized());
    }
    // Of all restored windows only the main one takes focus.
    EXPECT_TRUE(main->focused());
    EXPECT_FALSE(further->focused());
}

TEST_F(Visibility, ToggleTreatsFailedQueriesAsHiddenAndNotMinimised) {
    auto a = create("quor-1", true);
    // A failed is_visible counts as hidden, so toggle sees nothing visible and shows everything.
    a->fail(Window::Operation::is_visible, "no answer");
    toggle_app_visibility(app());
    EXPECT_TRUE(a->focused());  // shown all, so the only window got the focus

    auto b = create("quor-2", true);
    // A failed is_minimized counts as not minimised, so b is visible and unminimised and toggle
    // hides all.
    b->fail(Window::Operation::is_minimized, "no answer");
    toggle_app_visibility(app());
    EXPECT_FALSE(b->visible());
}

// quor-1 gets focus though created second, so "first" follows the label order, not creation.
TEST_F(Visibility, ShowAllWithoutMainWindowFocusesTheFirstWindow) {
    auto b = create("quor-2");
    auto a = create("quor-1");
    show_all_windows(app());
    EXPECT_TRUE(a->visible() && b->visible());
    EXPECT_TRUE(a->focused());
    EXPECT_FALSE(b->focused());
}

TEST_F(Visibility, CloseWithHideOnCloseSavesTheUrlThenHidesOnlyWhereATrayIconCanBringItBack) {
    struct Case {
        const char* desktop;
        bool tray_icon;
        std::optional<bool> tray_host;
        std::vector<std::string> last_actions;
    };
    const std::vector<Case> cases = {
        {"a tray shows the icon", true, true, {"minimize", "hide"}},
        {"the desktop has not told yet", true, std::nullopt, {"minimize", "hide"}},
        {"no tray shows the icon", true, false, {"minimize"}},
        {"the application has no tray icon", false, true, {"minimize"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        // Each case needs fresh state; SetUp runs again after the new pointer is set so the hooks
        // share it.
        m_visibility = std::make_shared<WindowVisibilityState>();
        SetUp();
        m_window_event.hide_on_close = true;
        m_window_event.restore_last_url = true;
        manage_multi_window_state();
        if (c.tray_icon) app().add_tray("tray", {});
        app().set_tray_host(c.tray_host);
        auto main = create("quor", true);
        main->set_current_url("https://example.com/mail?x=1#y");
        // false means the close was prevented; the address is saved and visibility settled before
        // anything else.
        EXPECT_FALSE(main->raise_close_request());
        EXPECT_EQ(last_url_file(), "https://example.com/mail?x=1#y");
        EXPECT_TRUE(m_visibility->visibility_settled);
        runtime().run_pending();
        auto actions = main->actions();
        ASSERT_GE(actions.size(), c.last_actions.size());
        // Only the last actions are compared, since creating the window recorded actions of its
        // own.
        const auto tail = static_cast<std::ptrdiff_t>(c.last_actions.size());
        EXPECT_EQ((std::vector<std::string>(actions.end() - tail, actions.end())), c.last_actions);
        EXPECT_FALSE(main->closed());
        // Hiding happens only with a tray icon and a tray host that is not known to be absent;
        // otherwise the window is just minimised and stays visible.
        EXPECT_EQ(main->visible(), c.last_actions.back() != "hide");
    }
}

TEST_F(Visibility, CloseWithoutHideOnCloseSavesAndCloses) {
    m_window_event.restore_last_url = true;
    manage_multi_window_state();
    auto main = create("quor", true);
    main->set_current_url("https://example.com/a");
    EXPECT_TRUE(main->raise_close_request());
    EXPECT_EQ(last_url_file(), "https://example.com/a");
    // A real close neither hides nor settles visibility, but still saves the address.
    EXPECT_FALSE(m_visibility->visibility_settled);
}

TEST_F(Visibility, FurtherWindowClosesEvenWithHideOnCloseAndWritesNothing) {
    m_window_event.hide_on_close = true;
    m_window_event.restore_last_url = true;
    auto further = create("quor-1", true);
    further->set_current_url("https://example.com/b");
    // Further windows always close, and only the main window's address is ever written.
    EXPECT_TRUE(further->raise_close_request());
    EXPECT_FALSE(last_url_file().has_value());
}

}  // namespace
}  // namespace quor
