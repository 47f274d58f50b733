/*
 * Builds windows from the configuration on a fake app through build_configured_window and
 * build_window, then checks the options handed to the shell and what the fake web view saw. The
 * main window of a web configuration opens hidden on about:blank with a download handler, then
 * navigates to a usable saved last URL or else the configured one. Local windows open their app
 * path directly. Further tests cover the first window's options, monitor scaling, proxies,
 * requested pop-up windows, and the errors returned for bad configuration, unusable folders or
 * refused window creation.
 */
#include "app/window/window_builder.hpp"

#include <gtest/gtest.h>

#include "unit/window/window_fixture.hpp"

namespace quor {
namespace {

using shell::fake::App;
using testing_support::WindowFixture;

class WindowBuilder : public WindowFixture {
  protected:
    // Expects success, printing the error otherwise, and looks the window up by label on the
    // current fake app.
    std::shared_ptr<shell::fake::Window> build_main() {
        auto built = build_configured_window(app(), m_config, m_shell_config, "quor");
        EXPECT_TRUE(built) << (built ? "" : built.error());
        return app().window("quor");
    }
    // For tests that check the error itself, where build_main's expectation would fail.
    Result<std::shared_ptr<shell::Window>> build_main_result() {
        return build_configured_window(app(), m_config, m_shell_config, "quor");
    }
};

TEST_F(WindowBuilder, MainWindowStartsHiddenOnBlankAndNavigatesOnceDownloadsAreAttached) {
    // A 1.5 scale monitor. The expected size below is the configured 1200 x 780 brought down to
    // two thirds, 800 x 520.
    make_app_with_monitor(shell::Monitor{1.5, {1920, 1032}});
    auto window = build_main();
    ASSERT_TRUE(window);
    const shell::WindowOptions& options = window->options();
    EXPECT_EQ(options.url, shell::WebViewUrl(shell::ExternalUrl{"about:blank"}));
    // The configured URL is reached by a navigation after creation, not through the window's start
    // URL.
    EXPECT_EQ(window->webview().download_handler_count(), 1u);
    EXPECT_EQ(window->webview().navigations(), std::vector<std::string>{"https://example.com/"});
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(options.title, "tolvine");
    EXPECT_EQ(options.user_agent, "Linux UA");
    EXPECT_EQ(options.inner_size, (shell::LogicalSize{800, 520}));
    EXPECT_FALSE(options.min_inner_size.has_value());
    // The fixture's window has hide_window_decorations set, so decorations are off.
    EXPECT_FALSE(options.decorations);
    EXPECT_FALSE(options.file_drop_handler_enabled);
    EXPECT_FALSE(options.theme.has_value());
    EXPECT_FALSE(options.proxy_url.has_value());
    // The web-data folder is named after the product name and is created during the build.
    EXPECT_EQ(options.data_directory, m_home / ".config" / "tolvine");
    EXPECT_TRUE(std::filesystem::is_directory(m_home / ".config" / "tolvine"));
    EXPECT_EQ(window->webview().password_autosave(), false);
    ASSERT_TRUE(options.new_window_handler);
    ASSERT_TRUE(options.navigation_handler);
    // The main window's navigation handler lets any address through.
    EXPECT_TRUE(options.navigation_handler("https://anywhere.example/"));
}

TEST_F(WindowBuilder, LocalWindowOpensItsAppPathDirectly) {
    m_config.windows[0].url = "index.html";
    m_config.windows[0].url_type = "local";
    auto window = build_main();
    ASSERT_TRUE(window);
    // A local window starts on its app path, so nothing is navigated afterwards.
    EXPECT_EQ(window->options().url, shell::WebViewUrl(shell::AppPath{"index.html"}));
    EXPECT_TRUE(window->webview().navigations().empty());
    EXPECT_EQ(window->webview().download_handler_count(), 1u);
}

TEST_F(WindowBuilder, FollowsTheFirstWindowsOptions) {
    WindowConfig& first = m_config.windows[0];
    first.title = "Own title";
    first.dark_mode = true;
    first.hide_window_decorations = false;
    first.min_width = 500;
    first.min_height = 400;
    first.password_autosave = true;
    first.incognito = true;  // private browsing never autosaves passwords
    // Only windows[0] shapes the main window; the second entry's title never shows up.
    m_config.windows.push_back(testing_support::web_window("https://other.example/"));
    m_config.windows[1].title = "Ignored";
    auto window = build_main();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->options().title, "Own title");
    EXPECT_EQ(window->options().theme, shell::Theme::dark);
    EXPECT_TRUE(window->options().decorations);
    EXPECT_TRUE(window->options().incognito);
    EXPECT_EQ(window->options().min_inner_size, (shell::LogicalSize{500, 400}));
    EXPECT_EQ(window->webview().password_autosave(), false);
}

TEST_F(WindowBuilder, AMinimumDimensionLeftAtZeroStaysFree) {
    struct Case {
        double min_width;
        double min_height;
        shell::LogicalSize minimum;
    };
    // Each case makes a new app, so the window labelled quor is built fresh. On a 2.0 scale
    // monitor, a zero dimension stays zero in min_inner_size while the other side keeps its
    // configured value.
    for (const auto& c : {Case{500, 0, {500, 0}}, Case{0, 400, {0, 400}}}) {
        make_app_with_monitor(shell::Monitor{2.0, {3840, 2000}});
        m_config.windows[0].min_width = c.min_width;
        m_config.windows[0].min_height = c.min_height;
        auto window = build_main();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->options().min_inner_size, c.minimum)
            << c.min_width << " x " << c.min_height;
    }
}

TEST_F(WindowBuilder, WithoutTitleOrProductNameTheTitleIsEmpty) {
    m_shell_config.product_name.reset();
    auto window = build_main();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->options().title, "");
    // The web-data folder falls back to "quor".
    EXPECT_EQ(window->options().data_directory, m_home / ".config" / "quor");
}

TEST_F(WindowBuilder, WithoutAPrimaryMonitorTheConfiguredSizeIsKept) {
    // The monitor lookup fails, so the configured 1200 x 780 is used as it stands.
    make_app_with_monitor(unexpected("no monitor"));
    auto window = build_main();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->options().inner_size, (shell::LogicalSize{1200, 780}));
}

// One proxy setting, with the proxy_url the web view should get and the browser argument expected.
struct ProxyCase {
    const char* name;
    const char* proxy_url;
    std::optional<std::string> given_proxy;
    const char* argument;  // the --proxy-server argument, or "" for none
    // Makes gtest print the case name rather than the raw struct.
    friend void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }
};

class WindowBuilderProxy : public WindowBuilder, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(WindowBuilderProxy, IsGivenToTheWebViewAndSpelledAsArgumentForHttpAndSocks5) {
    const ProxyCase& c = GetParam();
    m_config.proxy_url = c.proxy_url;
    auto window = build_main();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->options().proxy_url, c.given_proxy);
    const std::string& arguments = window->options().additional_browser_args;
    // An empty expected argument means --proxy-server must not appear; otherwise the argument must
    // be the last item in the string.
    if (*c.argument == '\0') {
        EXPECT_EQ(arguments.find("--proxy-server"), std::string::npos) << arguments;
    } else {
        EXPECT_TRUE(arguments.ends_with(std::string(" ") + c.argument)) << arguments;
    }
}

// Parsed http and https addresses come back with a trailing slash, while socks5 is kept as
// written. The argument fills in the default port, 1080 for socks5 and 80 for http, and IPv6 hosts
// stay bracketed. https gets no argument, and unparsable or empty text gives no proxy at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowBuilderProxy,
    ::testing::Values(ProxyCase{"Socks5WithoutPort", "socks5://10.0.0.2", "socks5://10.0.0.2",
                                "--proxy-server=socks5://10.0.0.2:1080"},
                      ProxyCase{"HttpWithPort", "http://proxy.local:3128",
                                "http://proxy.local:3128/",
                                "--proxy-server=http://proxy.local:3128"},
                      ProxyCase{"HttpWithoutPort", "http://proxy.local", "http://proxy.local/",
                                "--proxy-server=http://proxy.local:80"},
                      ProxyCase{"HttpsIsOnlyGivenAsProxy", "https://proxy.local:8443",
                                "https://proxy.local:8443/", ""},
                      ProxyCase{"UnparsableIsIgnored", "not a proxy", std::nullopt, ""},
                      ProxyCase{"EmptyMeansNone", "", std::nullopt, ""},
                      ProxyCase{"Ipv6HostIsBracketed", "http://[::1]:3128", "http://[::1]:3128/",
                                "--proxy-server=http://[::1]:3128"}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return info.param.name; });

// A saved last-URL file, or none, and the address the main window should then navigate to.
struct RestoreCase {
    const char* name;
    std::optional<std::string> file;  // none: no file
    const char* expected_navigation;
    friend void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

class WindowBuilderRestore : public WindowBuilder,
                             public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(WindowBuilderRestore, MainWindowOpensAUsableLastUrlSilently) {
    const RestoreCase& c = GetParam();
    // Written under the identifier-named folder in the fake home, where the builder looks for
    // last-url.txt.
    if (c.file) write_last_url_file(*c.file);
    ::testing::internal::CaptureStderr();
    auto window = build_main();
    // Nothing is printed, even when the saved address is rejected.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->options().url, shell::WebViewUrl(shell::ExternalUrl{"about:blank"}));
    EXPECT_EQ(window->webview().navigations(), std::vector<std::string>{c.expected_navigation});
}

// Only an address with the configured site's scheme, host and port is restored, with its query and
// fragment kept. Anything else, or no file, falls back to the configured URL.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowBuilderRestore,
    ::testing::Values(
        RestoreCase{"HttpsWithQueryAndFragment", "https://example.com/inbox?tab=2#top",
                    "https://example.com/inbox?tab=2#top"},
        // A page the commands are refused on: no way back to the site from there.
        RestoreCase{"AnotherOriginIsIgnored", "http://127.0.0.1:8080/x", "https://example.com/"},
        RestoreCase{"AnotherPortIsIgnored", "https://example.com:8443/x", "https://example.com/"},
        RestoreCase{"FtpIsIgnored", "ftp://example.com/file", "https://example.com/"},
        RestoreCase{"EmptyIsIgnored", "", "https://example.com/"},
        RestoreCase{"RelativePathIsIgnored", "inbox/today", "https://example.com/"},
        RestoreCase{"MissingFile", std::nullopt, "https://example.com/"}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.name; });

TEST_F(WindowBuilder, LastUrlIsOnlyForTheMainWindowOfAWebWindowOutsidePrivateBrowsing) {
    write_last_url_file("https://example.com/saved");
    // A window with another label ignores the saved URL and opens the configured one.
    auto further = build_configured_window(app(), m_config, m_shell_config, "quor-1");
    ASSERT_TRUE(further);
    EXPECT_EQ(app().window("quor-1")->webview().navigations(),
              std::vector<std::string>{"https://example.com/"});

    // Private browsing makes the main window ignore the saved URL too.
    m_config.windows[0].incognito = true;
    auto main = build_main();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->webview().navigations(), std::vector<std::string>{"https://example.com/"});
}

TEST_F(WindowBuilder, UnreadableLastUrlIsLoggedAndTheConfiguredUrlOpens) {
    // A directory where the file should be makes reading fail, rather than finding no file.
    std::filesystem::create_directories(app_data_folder() / "last-url.txt");
    ::testing::internal::CaptureStderr();
    auto window = build_main();
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(
        "[Quor] Could not read the last URL: "));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->webview().navigations(), std::vector<std::string>{"https://example.com/"});
}

TEST_F(WindowBuilder, RequestedWindowTakesThePagesSizePositionAndOpener) {
    shell::NewWindowFeatures features{shell::LogicalSize{640, 480}, shell::LogicalPosition{10, 20},
                                      nullptr};
    // build_window takes a WindowRequest directly, carrying the requested URL, the page's features
    // and the label.
    auto built = build_window(
        app(), m_config, m_shell_config,
        WindowRequest{shell::ExternalUrl{"https://example.com/popup"}, features, "quor-7", true});
    ASSERT_TRUE(built);
    auto window = app().window("quor-7");
    // Unlike the main window, a requested window is visible and focused at once, and it takes its
    // size and position from the features.
    EXPECT_TRUE(window->visible());
    EXPECT_TRUE(window->options().focused);
    EXPECT_EQ(window->options().inner_size, (shell::LogicalSize{640, 480}));
    EXPECT_EQ(window->options().position, (shell::LogicalPosition{10, 20}));
    EXPECT_EQ(window->webview().navigations(),
              std::vector<std::string>{"https://example.com/popup"});
}

TEST_F(WindowBuilder, ConfigurationErrorsAreReturned) {
    QuorConfig empty = m_config;
    empty.windows.clear();
    auto no_windows = build_configured_window(app(), empty, m_shell_config, "quor");
    ASSERT_FALSE(no_windows);
    EXPECT_EQ(no_windows.error(), "quor.json must define at least one window configuration");

    // url_type is matched case-sensitively, so Web is refused.
    m_config.windows[0].url_type = "Web";
    auto bad_type = build_configured_window(app(), m_config, m_shell_config, "quor");
    ASSERT_FALSE(bad_type);
    EXPECT_EQ(bad_type.error(), "url_type must be 'web' or 'local', got 'Web'");
    // Neither error created a window.
    EXPECT_TRUE(app().created_windows().empty());
}

TEST_F(WindowBuilder, FolderAndShellErrorsAreReturned) {
    // The roaming app-data folder, which this fixture otherwise puts at home/.config, cannot be
    // resolved.
    app().known_folders().set_roaming_app_data(unexpected("no XDG_CONFIG_HOME"));
    auto unresolved = build_main_result();
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error(), "Failed to resolve config dir: no XDG_CONFIG_HOME");

    // A plain file in place of the parent folder makes creating the product folder under it fail.
    std::ofstream(m_home / "a-file") << "x";
    app().known_folders().set_roaming_app_data(m_home / "a-file");
    auto uncreatable = build_main_result();
    ASSERT_FALSE(uncreatable);
    EXPECT_TRUE(uncreatable.error().starts_with("Can't create dir " +
                                                (m_home / "a-file" / "tolvine").string() + ": "))
        << uncreatable.error();

    // Restoring the folder lets the build reach window creation, whose error is returned
    // unchanged.
    app().known_folders().set_roaming_app_data(m_home / ".config");
    app().fail_window_creation("no display");
    auto refused = build_main_result();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no display");
}

}  // namespace
}  // namespace quor
