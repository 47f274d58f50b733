/*
 * Tests the setup hook. It turns remote window origins into a single capability, hands the
 * last-download and multi-window state to the app, builds the hidden main window, sets up the tray
 * and an optional global shortcut, and decides when the main window is first shown. A bad origin
 * stops it before any state or window exists, and a refused capability, window or tray ends it
 * with the shell's own message. The Tray fixture runs setup with the tray on and reads back the
 * one tray left, checking labels, menu actions, icon sources and save flags.
 */
#include "app/startup/setup_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/invoke/download/last_download.hpp"
#include "app/startup/tray.hpp"
#include "app/window/multi_window_state.hpp"
#include "shell/capability.hpp"
#include "unit/case_name.hpp"
#include "unit/window/window_fixture.hpp"
#include "util/embedded_resources.hpp"

namespace quor {
namespace {

using namespace std::chrono_literals;
using testing_support::web_window;
using testing_support::WindowFixture;

class SetupApp : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The tray the shell makes from the application context before the hook runs.
        app().add_tray(k_context_tray_id, {});
    }
    // A fresh SetupState from the fixture's configs and visibility; tests change fields on this
    // copy and move it into setup_app.
    SetupState state() {
        SetupState state;
        state.shell_config = m_shell_config;
        state.config = m_config;
        state.visibility = m_visibility;
        return state;
    }
    // Empty when no capability was added, otherwise the first capability's remote URLs.
    std::vector<std::string> remote_urls() {
        auto capabilities = app().capabilities();
        if (capabilities.empty()) return {};
        return capabilities.front().remote_urls;
    }
};

TEST_F(SetupApp, GrantsTheConfiguredWebOriginsOnceEachInWindowOrder) {
    // https on 443 and a second https URL on the same host collapse to one pattern with no port;
    // the IPv6 host keeps its port with its colons escaped; the local index.html window adds
    // nothing.
    m_config.windows = {web_window("https://example.com:443/a"),
                        web_window("http://example.com:8080/"),
                        web_window("https://example.com/other"), web_window("http://[::1]:3000/"),
                        web_window("index.html")};
    m_config.windows.back().url_type = "local";
    ASSERT_TRUE(setup_app(state(), app()));
    ASSERT_EQ(app().capabilities().size(), 1u);
    const shell::CapabilityDocument capability = app().capabilities().front();
    EXPECT_EQ(capability.identifier, "quor-configured-origins");
    EXPECT_FALSE(capability.local);
    EXPECT_EQ(capability.remote_urls,
              (std::vector<std::string>{"https://example.com/*", "http://example.com:8080/*",
                                        "http://[\\:\\:1]:3000/*"}));
    // Apart from identifier, locality and remote URLs, the capability takes its fields from the
    // embedded template.
    auto template_capability =
        shell::read_capability(*embedded::resource("capabilities/capability.json"));
    ASSERT_TRUE(template_capability);
    EXPECT_EQ(capability.permissions, template_capability->permissions);
    EXPECT_EQ(capability.webviews, template_capability->webviews);
    EXPECT_EQ(capability.description, template_capability->description);
}

TEST_F(SetupApp, OnlyLocalWindowsAddNoCapability) {
    // With the only window local there are no remote origins, so no capability is added at all.
    m_config.windows[0].url = "index.html";
    m_config.windows[0].url_type = "local";
    ASSERT_TRUE(setup_app(state(), app()));
    EXPECT_TRUE(app().capabilities().empty());
}

struct OriginErrorCase {
    const char* name;
    const char* url;
    const char* error;  // nullptr: the URL parser's own message
    friend void PrintTo(const OriginErrorCase& c, std::ostream* os) { *os << c.name; }
};

class SetupAppOriginError : public SetupApp,
                            public ::testing::WithParamInterface<OriginErrorCase> {};

// The bad URL is pushed after the fixture's window; the checks below show setup fails before any
// state is registered or any window is created.
TEST_P(SetupAppOriginError, StopsBeforeAnyStateIsHandedOver) {
    const OriginErrorCase& c = GetParam();
    m_config.windows.push_back(web_window(c.url));
    auto result = setup_app(state(), app());
    ASSERT_FALSE(result);
    if (c.error) {
        EXPECT_EQ(result.error(), c.error);
    }
    // For the parser's own message only non-emptiness is checked.
    EXPECT_FALSE(result.error().empty());
    EXPECT_FALSE(app().state().find<MultiWindowState>());
    EXPECT_FALSE(app().state().find<invoke::LastDownload>());
    EXPECT_TRUE(app().created_windows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupAppOriginError,
    ::testing::Values(OriginErrorCase{"NoHost", "mailto:someone@example.com",
                                      "Remote IPC requires a hostname"},
                      OriginErrorCase{"OtherScheme", "wss://example.com/",
                                      "Remote IPC requires a literal HTTP or HTTPS origin"},
                      OriginErrorCase{"NotAUrl", "example dot com", nullptr}),
    test::CaseName());

TEST_F(SetupApp, HandsOverTheStateBuildsTheHiddenMainWindowAndShowsItByTheFallback) {
    ASSERT_TRUE(setup_app(state(), app()));
    auto last_download = app().state().find<invoke::LastDownload>();
    ASSERT_TRUE(last_download);
    EXPECT_FALSE(last_download->path());
    auto multi_window = app().state().find<MultiWindowState>();
    ASSERT_TRUE(multi_window);
    // The counter starts at 0, and the handed-over state holds a config equal to the one passed
    // in.
    EXPECT_EQ(multi_window->window_counter.load(), 0u);
    EXPECT_EQ(multi_window->quor_config, m_config);

    auto main = app().window("quor");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->visible());
    EXPECT_TRUE(app().trays().empty());  // tray off: the context's tray is gone too
    // After three seconds of runtime the fallback shows the main window that is still hidden.
    app().fake_runtime().advance(3s);
    EXPECT_TRUE(main->visible());
}

TEST_F(SetupApp, StartHiddenSpawnsNoFallback) {
    SetupState hidden = state();
    // start_hidden counts only together with tray_enabled; then no fallback is spawned, and the
    // window is still hidden after ten seconds.
    hidden.start_hidden = true;
    hidden.tray_enabled = true;
    ASSERT_TRUE(setup_app(std::move(hidden), app()));
    app().fake_runtime().advance(10s);
    EXPECT_FALSE(app().window("quor")->visible());
    EXPECT_TRUE(app().startup_completed()) << "the launcher is told without a window";
}

TEST_F(SetupApp, StartHiddenShowsTheWindowOnceTheDesktopTurnsOutToShowNoTray) {
    // nullopt: the fake has not yet said whether the desktop hosts a tray.
    app().set_tray_host(std::nullopt);
    SetupState hidden = state();
    hidden.start_hidden = true;
    hidden.tray_enabled = true;
    auto visibility = hidden.visibility;
    ASSERT_TRUE(setup_app(std::move(hidden), app()));
    app().fake_runtime().run_pending();
    EXPECT_FALSE(app().window("quor")->visible()) << "nothing shown before the desktop told";

    // Once the fake reports no tray host, the hidden start is given up: the window is shown and
    // visibility settles.
    app().set_tray_host(false);
    app().fake_runtime().run_pending();
    EXPECT_TRUE(app().window("quor")->visible());
    EXPECT_TRUE(visibility->visibility_settled);
    EXPECT_FALSE(app().startup_completed()) << "left to the window shown";
}

TEST_F(SetupApp, FailuresOfTheShellEndTheHook) {
    // Each failing shell step ends setup with the shell's own text; the capability failure is
    // cleared before the window failure is tried.
    app().fail_add_capability("refused");
    auto refused = setup_app(state(), app());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "refused");

    app().fail_add_capability(std::nullopt);
    app().fail_window_creation("no display");
    auto no_window = setup_app(state(), app());
    ASSERT_FALSE(no_window);
    EXPECT_EQ(no_window.error(), "no display");
}

class Tray : public SetupApp {
  protected:
    // Runs setup with the tray on and returns the id of the single tray left; the context's tray
    // must have been replaced, not kept beside it.
    std::string build(bool multi_window, bool fullscreen = false) {
        SetupState with_tray = state();
        with_tray.tray_enabled = true;
        with_tray.multi_window = multi_window;
        with_tray.fullscreen = fullscreen;
        EXPECT_TRUE(setup_app(std::move(with_tray), app()));
        auto trays = app().trays();
        EXPECT_EQ(trays.size(), 1u);
        EXPECT_FALSE(trays.contains(k_context_tray_id));
        // An empty id when no tray exists, so a failed expectation above does not lead to
        // dereferencing an empty map.
        return trays.empty() ? "" : trays.begin()->first;
    }
    std::vector<std::string> menu_ids(const std::string& tray) {
        std::vector<std::string> ids;
        const auto trays = app().trays();
        // at() throws for an unknown id, which fails the test instead of reading a tray that is
        // not there.
        for (const auto& item : trays.at(tray).options.menu) ids.push_back(item.id);
        return ids;
    }
};

TEST_F(Tray, MenuListsNewWindowFirstOnlyInMultiWindowMode) {
    EXPECT_EQ(menu_ids(build(false)), (std::vector<std::string>{"hide_app", "show_app", "quit"}));
    // A second setup run needs a fresh app and a new context tray.
    make_app();
    app().add_tray(k_context_tray_id, {});
    EXPECT_EQ(menu_ids(build(true)),
              (std::vector<std::string>{"tray_new_window", "hide_app", "show_app", "quit"}));
}

TEST_F(Tray, LabelsFollowTheChineseSublanguage) {
    using platform::LanguageId;
    struct Case {
        LanguageId language;
        const char* hide;
    };
    // Primary id 4 with sublanguage 1, 3 or 5 gives one written form of the hide label, and
    // sublanguage 0, 2, 4 or 6 the other; primary ids 0x11 and 9 give Hide.
    for (const Case& c :
         {Case{LanguageId::make(4, 1), "隱藏"}, Case{LanguageId::make(4, 3), "隱藏"},
          Case{LanguageId::make(4, 5), "隱藏"}, Case{LanguageId::make(4, 2), "隐藏"},
          Case{LanguageId::make(4, 4), "隐藏"}, Case{LanguageId::make(4, 0), "隐藏"},
          Case{LanguageId::make(4, 6), "隐藏"}, Case{LanguageId::make(0x11, 1), "Hide"},
          Case{LanguageId::make(9, 1), "Hide"}}) {
        EXPECT_EQ(tray_labels_for_ui_language(c.language).hide, c.hide) << c.language.value;
    }
}

TEST_F(Tray, HideShowAndClickSettleVisibilityAndNewWindowDoesNot) {
    const std::string tray = build(false);
    auto main = app().window("quor");
    // Choosing show settles the visibility, so the startup fallback no longer acts.
    app().choose_tray_menu_item(tray, "show_app");
    EXPECT_TRUE(m_visibility->visibility_settled);
    EXPECT_TRUE(main->visible());
    app().choose_tray_menu_item(tray, "hide_app");
    EXPECT_FALSE(main->visible());

    using shell::MouseButton, shell::MouseButtonState, shell::TrayIconEventKind;
    // A right click, a left double click and a left press leave the window hidden; only the left
    // button's release shows it.
    app().raise_tray_icon_event(
        tray, {TrayIconEventKind::click, MouseButton::right, MouseButtonState::up});
    app().raise_tray_icon_event(
        tray, {TrayIconEventKind::double_click, MouseButton::left, MouseButtonState::up});
    app().raise_tray_icon_event(
        tray, {TrayIconEventKind::click, MouseButton::left, MouseButtonState::down});
    EXPECT_FALSE(main->visible());
    app().raise_tray_icon_event(
        tray, {TrayIconEventKind::click, MouseButton::left, MouseButtonState::up});
    EXPECT_TRUE(main->visible());
}

TEST_F(Tray, QuitSavesTheWindowStateAndExitsWithZero) {
    // The window-state plugin is registered first so that quit has it to save through.
    app().add_plugin(shell::WindowStatePluginSpec{});
    const std::string tray = build(false, true);
    app().choose_tray_menu_item(tray, "quit");
    // Built with full screen on, quit saves once with 63 and exits with 0; without full screen the
    // save flags are 31.
    EXPECT_EQ(app().fake_window_state()->saves(), std::vector<std::uint32_t>{63});
    EXPECT_EQ(app().exit_status(), 0);
    EXPECT_EQ(window_state_save_flags(false), 31u);
}

TEST_F(Tray, WithoutAnyIconTheTrayIsBuiltAndTheLackLogged) {
    // Neither this path nor the app gives an image, so the tray is built without an icon and the
    // lack is logged once.
    m_config.system_tray_path = "no/such/icon.png";
    ::testing::internal::CaptureStderr();
    build(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] No tray icon available; tray will build without an icon.\n");
}

TEST_F(Tray, MissingIconFileFallsBackToTheDefaultWindowIconSilently) {
    // With a 1×1 default window icon, the missing file falls back to it and nothing is logged.
    make_app_with_icon(shell::Image(1, 1, {9, 9, 9, 9}));
    app().add_tray(k_context_tray_id, {});
    m_config.system_tray_path = "no/such/icon.png";
    ::testing::internal::CaptureStderr();
    const std::string tray = build(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const auto trays = app().trays();
    ASSERT_TRUE(trays.at(tray).options.icon);
    EXPECT_EQ(trays.at(tray).options.icon->width(), 1u);
}

TEST_F(Tray, ConfiguredIconIsReadRelativeToTheWorkingDirectoryAsPngOrIco) {
    struct Case {
        const char* resource;
        const char* file;
    };
    // The configured path is relative to the working directory, so the loop runs in the home
    // folder and the previous one is restored afterwards.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(m_home);
    for (const Case& c :
         {Case{"png/fennot_512.png", "tray.png"}, Case{"png/tolvine_256.ico", "icons/tray.ico"}}) {
        const auto resource = embedded::resource(c.resource);
        ASSERT_TRUE(resource) << c.resource;
        const std::string_view bytes = *resource;
        // The expected size comes from decoding the same bytes that are written to disk.
        const auto expected = shell::decode_image(bytes);
        ASSERT_TRUE(expected) << c.resource;
        std::filesystem::create_directories((m_home / c.file).parent_path());
        std::ofstream(m_home / c.file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        // Each case gets a fresh app with the 1×1 default icon, so a matching size shows that the
        // file was used.
        make_app_with_icon(shell::Image(1, 1, {9, 9, 9, 9}));
        app().add_tray(k_context_tray_id, {});
        m_config.system_tray_path = c.file;
        const std::string tray = build(false);
        const auto icon = app().trays().at(tray).options.icon;
        ASSERT_TRUE(icon) << c.file;
        EXPECT_EQ(icon->width(), expected->width()) << c.file;
        EXPECT_EQ(icon->height(), expected->height()) << c.file;
    }
    std::filesystem::current_path(previous);
}

TEST_F(Tray, UndecodableIconFileFallsBackToTheDefaultWindowIcon) {
    // Bytes that do not decode leave the tray with the 1×1 default window icon.
    std::ofstream(m_home / "broken.png", std::ios::binary) << "not an image";
    make_app_with_icon(shell::Image(1, 1, {9, 9, 9, 9}));
    app().add_tray(k_context_tray_id, {});
    m_config.system_tray_path = (m_home / "broken.png").string();
    const std::string tray = build(false);
    const auto icon = app().trays().at(tray).options.icon;
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 1u);
}

TEST_F(SetupApp, EmptyActivationShortcutAddsNoGlobalShortcutPlugin) {
    SetupState with_shortcut = state();
    // With no shortcut set, no global-shortcut plugin is added; with one set, the plugin registers
    // exactly the shortcut that the lowercase text parses to.
    ASSERT_TRUE(setup_app(std::move(with_shortcut), app()));
    EXPECT_FALSE(app().fake_global_shortcut());

    make_app();
    app().add_tray(k_context_tray_id, {});
    with_shortcut = state();
    with_shortcut.activation_shortcut = "Ctrl+Shift+Space";
    ASSERT_TRUE(setup_app(std::move(with_shortcut), app()));
    ASSERT_TRUE(app().fake_global_shortcut());
    EXPECT_EQ(app().fake_global_shortcut()->registered(),
              std::vector<shell::Shortcut>{*shell::parse_shortcut("ctrl+shift+space")});
}

TEST_F(Tray, BuildFailureEndsTheHook) {
    // A failed tray build ends setup with the shell's error text.
    app().fail_build_tray("no tray host");
    SetupState with_tray = state();
    with_tray.tray_enabled = true;
    auto result = setup_app(std::move(with_tray), app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no tray host");
}

}  // namespace
}  // namespace quor
