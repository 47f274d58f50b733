// run on the fake backend: what it registers and installs, in which order, with which settings,
// and how the process ends.

#include "app/startup/run.hpp"
#include "app/startup/startup_flags.hpp"
#include "shell/fake/builder.hpp"
#include "unit/config/document_builder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quor {
namespace {

using quor::testing::minimal_config;
using quor::testing::minimal_window;
using quor::testing::read_source_file;

// Read once for the whole file and passed as the shell document to every run call.
const std::string k_shell_document = read_source_file("config/shell.conf.json");

class Run : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own empty home named after the test, so files saved by one test
        // cannot reach another.
        m_home = std::filesystem::path(::testing::TempDir()) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(m_home);
        std::filesystem::create_directories(m_home);
    }

    // A fresh fake builder whose app uses the per-test home; tests that need two runs take two
    // builders.
    shell::fake::Builder builder() {
        shell::fake::AppOptions options;
        options.home = m_home;
        return shell::fake::Builder(options);
    }

    std::filesystem::path m_home;
};

// Builds a minimal config whose system_tray entry turns on only the linux value, and only when
// linux_tray is true; window defaults to the minimal window's JSON. The flag cases below expect
// tray_enabled to follow this linux value.
std::string with_tray(bool linux_tray, std::string window = minimal_window().json()) {
    return minimal_config(window)
        .with("system_tray",
              fmt::format(R"({{"macos": false, "linux": {}, "windows": false}})", linux_tray))
        .json();
}

TEST_F(Run, RegistersThePluginsAndInstallsTheHooksInTheirOrderThenBuildsAndRuns) {
    auto shell = builder();
    // The bundled config is run end to end; the fake records every plugin registration, every hook
    // installation and the build as one ordered list of calls.
    EXPECT_EQ(run(read_source_file("config/quor.json"), k_shell_document, shell), 0);
    EXPECT_EQ(shell.calls(),
              (std::vector<std::string>{"plugin:window-state", "plugin:oauth", "plugin:http",
                                        "plugin:shell", "plugin:notification", "plugin:opener",
                                        "plugin:single-instance", "hook:page_load",
                                        "hook:command_handler", "hook:exit_commands", "hook:setup",
                                        "hook:window_event", "build"}));
    // The window-state plugin is registered first, so front() holds its spec.
    const auto& window_state = std::get<shell::WindowStatePluginSpec>(shell.plugins().front());
    // The same restore value the flag cases expect when the first window is not full screen.
    EXPECT_EQ(window_state.state_flags, 23u);
    EXPECT_FALSE(window_state.filename) << "the default file name";
    EXPECT_TRUE(window_state.denylist.empty() && window_state.skip_initial_state.empty());

    ASSERT_TRUE(shell.context());
    EXPECT_EQ(shell.context()->identifier, "com.quor.aaddf63");
    ASSERT_TRUE(shell.context()->tray_icon);
    EXPECT_EQ(shell.context()->tray_icon->id, "quor-tray");

    auto main_window = shell.app()->window("quor");
    ASSERT_TRUE(main_window) << "the set-up hook built the main window";
    // Created hidden; showing it is left to later steps.
    EXPECT_FALSE(main_window->options().visible);
    // The fake ran the app to its end, so the last run event is exit.
    EXPECT_EQ(shell.run_events().back().kind, shell::RunEventKind::exit);
}

TEST_F(Run, RegistersNoSingleInstancePluginWhenSeveralInstancesMayRun) {
    auto shell = builder();
    EXPECT_EQ(run(minimal_config().with("multi_instance", "true").json(), k_shell_document, shell),
              0);
    const auto& calls = shell.calls();
    // Without single-instance, opener stays at index 5 and the page-load hook moves up to index 6,
    // right behind it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "plugin:single-instance"), 0);
    EXPECT_EQ(calls[5], "plugin:opener");
    EXPECT_EQ(calls[6], "hook:page_load");
}

TEST_F(Run, EndsAtOnceWithZeroWhenTheLaunchIsHandedToTheRunningInstance) {
    auto shell = builder();
    // The fake reports another running instance: run hands the launch over and returns 0 before
    // any window or run event exists.
    shell.set_other_instance_running(true);
    EXPECT_EQ(run(minimal_config().json(), k_shell_document, shell), 0);
    EXPECT_TRUE(shell.app()->created_windows().empty());
    EXPECT_TRUE(shell.run_events().empty());
}

TEST_F(Run, EndsWithTheStatusTheApplicationAsksFor) {
    auto shell = builder();
    // The callback runs while the app runs, and the status it asks for becomes run's return value:
    // 0 here, 3 below.
    shell.while_running([](shell::fake::App& app) { app.exit(0); });
    EXPECT_EQ(run(minimal_config().json(), k_shell_document, shell), 0);

    auto other = builder();
    other.while_running([](shell::fake::App& app) { app.exit(3); });
    EXPECT_EQ(run(minimal_config().json(), k_shell_document, other), 3);
}

TEST_F(Run, EndsWithOneAndTheFatalLineWhenTheShellCannotBeBuilt) {
    auto shell = builder();
    // The build fails, so run prints the fatal line to stderr, returns 1 and leaves no app.
    shell.fail_build("no display");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(minimal_config().json(), k_shell_document, shell), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] A fatal error occurred while building the application: no display\n");
    EXPECT_EQ(shell.app(), nullptr);
}

TEST_F(Run, StopsWith101BeforeTheShellWhenTheWindowListIsEmpty) {
    auto shell = builder();
    ::testing::internal::CaptureStderr();
    // An empty window list is refused while the config is read: status 101, the message on stderr,
    // and not a single call reaches the shell.
    EXPECT_EQ(run(minimal_config().with("windows", "[]").json(), k_shell_document, shell), 101);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quor.json must define at least one window configuration\n");
    EXPECT_TRUE(shell.calls().empty());
}

TEST_F(Run, SavesTheMainWindowsAddressAtExitWhenItRestoresIt) {
    auto shell = builder();
    shell.while_running([](shell::fake::App& app) {
        // The address, with its query and fragment, is written verbatim to last-url.txt under the
        // app's config folder in the per-test home.
        app.window("quor")->set_current_url("https://example.com/board?id=7#top");
    });
    EXPECT_EQ(run(minimal_config().json(), k_shell_document, shell), 0);
    std::ifstream saved(m_home / ".config" / "com.quor.aaddf63" / "last-url.txt");
    std::string text((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(text, "https://example.com/board?id=7#top");
}

TEST_F(Run, NeverShowsTheMainWindowByItselfWhenItStartsHiddenInTheTray) {
    auto shell = builder();
    shell.while_running([](shell::fake::App& app) {
        // A finished page load followed by five seconds of runtime could each show the window;
        // with start_to_tray and the linux tray on, neither does.
        app.window("quor")->raise_page_load(shell::PageLoadEvent::finished, "https://example.com/");
        app.fake_runtime().advance(std::chrono::seconds(5));
    });
    run(with_tray(true, minimal_window().with("start_to_tray", "true").json()), k_shell_document,
        shell);
    EXPECT_FALSE(shell.app()->window("quor")->visible());
}

TEST_F(Run, BringsTheMainWindowBackWhenTheApplicationIsLaunchedAgain) {
    auto shell = builder();
    shell.while_running([](shell::fake::App& app) {
        auto main_window = app.window("quor");
        // Minimized and hidden first, so the second launch has to restore, show and focus it.
        ASSERT_TRUE(main_window->minimize() && main_window->hide());
        ASSERT_TRUE(app.raise_second_instance({"quor", "--ignored"}, "/tmp"));
        EXPECT_TRUE(main_window->visible());
        EXPECT_FALSE(main_window->minimized());
        EXPECT_TRUE(main_window->focused());
        // The user's choice settled the first show: the fallback shows nothing more later.
        ASSERT_TRUE(main_window->hide());
        // Longer than the three seconds after which the setup tests see the fallback show the main
        // window.
        app.fake_runtime().advance(std::chrono::seconds(5));
        EXPECT_FALSE(main_window->visible());
    });
    EXPECT_EQ(run(minimal_config().json(), k_shell_document, shell), 0);
}

using RunDeathTest = Run;

// A document pair whose version is not a semantic version makes the process exit with 101 and the
// panic text, so it runs as a death test.
TEST_F(RunDeathTest, StopsWith101BeforeAnyWindowWhenTheVersionIsNoSemanticVersion) {
    const std::string folder = "tests/documents/version-1-1/";
    auto shell = builder();
    EXPECT_EXIT(run(read_source_file(folder + "quor.json"),
                    read_source_file(folder + "shell.conf.json"), shell),
                ::testing::ExitedWithCode(101), "panicked during creation");
}

// Expected startup flags for one config, plus the restore flags derived from its fullscreen flag.
struct FlagCase {
    const char* name;
    std::string config;
    bool tray_enabled;
    bool start_hidden;
    bool fullscreen;
    std::uint32_t restore_flags;
};

TEST(StartupFlags, ComeFromTheFirstWindowOnlyAndHideAtStartOnlyWithTheTray) {
    const auto window = [](const char* key, const char* value) {
        return minimal_window().with(key, value).json();
    };
    // Only the first window's start_to_tray and fullscreen are read, start_hidden also needs the
    // tray on, and full screen moves the restore flags from 23 to 32.
    const FlagCase cases[] = {
        {"defaults", with_tray(false), false, false, false, 23},
        {"tray on", with_tray(true), true, false, false, 23},
        {"start to tray, tray on", with_tray(true, window("start_to_tray", "true")), true, true,
         false, 23},
        {"start to tray, tray off", with_tray(false, window("start_to_tray", "true")), false, false,
         false, 23},
        {"full screen", with_tray(false, window("fullscreen", "true")), false, false, true, 32},
        {"only element 0 counts",
         minimal_config(
             minimal_window().json() + "," +
             minimal_window().with("fullscreen", "true").with("start_to_tray", "true").json())
             .with("system_tray", R"({"macos": true, "linux": true, "windows": true})")
             .json(),
         true, false, false, 23},
    };
    for (const auto& c : cases) {
        auto config = load_quor_config(c.config);
        ASSERT_TRUE(config) << c.name;
        const auto flags = startup_flags(*config);
        EXPECT_EQ(flags.tray_enabled, c.tray_enabled) << c.name;
        EXPECT_EQ(flags.start_hidden, c.start_hidden) << c.name;
        EXPECT_EQ(flags.fullscreen, c.fullscreen) << c.name;
        // The restore flags depend only on fullscreen: 23 without it, 32 with it.
        EXPECT_EQ(window_state_restore_flags(flags.fullscreen), c.restore_flags) << c.name;
    }
}

}  // namespace
}  // namespace quor
