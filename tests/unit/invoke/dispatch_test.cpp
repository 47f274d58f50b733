/*
 * Tests dispatch_command against an app with one window labelled "quor" and the notification and
 * opener plugins. Each call builds a CommandCall whose reply callback fills a shared Answer. A
 * test can therefore tell whether the dispatcher claimed the name, and whether the reply came at
 * once, later, or never. The tests cover exact name matching, argument type and range checks with
 * their error texts, refusal of calls that have no window, and how download_file and
 * update_theme_mode are queued on the runtime. They also check that replies for notifications and
 * reveals wait for held services while other commands still answer.
 */
#include "app/invoke/dispatch.hpp"
#include "app/invoke/download/last_download.hpp"
#include "shell/fake/app.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quor::invoke {
namespace {

using nlohmann::json;

// One call through the dispatcher, with what it answered.
struct Answer {
    // The value dispatch_command returned. False means the name was left to the shell, and the
    // reply then only answers through its fallback when it is destroyed.
    bool handled = false;
    std::optional<bool> ok;  // none: not answered (yet)
    json value;
};

class Dispatch : public ::testing::Test {
  protected:
    Dispatch() {
        shell::WindowOptions options;
        options.label = "quor";
        (void)app->create_window(options);
        window = app->window("quor");
        app->add_plugin(shell::NotificationPluginSpec{});
        app->add_plugin(shell::OpenerPluginSpec{});
    }

    // Calls the dispatcher; the answer object is filled when the reply comes.
    std::shared_ptr<Answer> call(std::string name, json args, bool from_window = true) {
        // Held by shared_ptr because queued commands run their reply after call() returns, so the
        // answer must outlive this frame. The lambda keeps its own copy of the pointer.
        auto answer = std::make_shared<Answer>();
        shell::CommandCall call;
        call.name = name;
        call.args = std::move(args);
        // Passing from_window = false leaves the call with no window, which window commands must
        // refuse.
        call.window = from_window ? window : nullptr;
        // The command name given here appears in the fallback text "Command <name> ended without a
        // reply", as the first test checks.
        call.reply = shell::CommandReply(name, [answer](bool ok, json value) {
            answer->ok = ok;
            answer->value = std::move(value);
        });
        // For commands that answer synchronously, ok and value are already filled by the time this
        // returns.
        answer->handled = dispatch_command(call);
        return answer;
    }

    // Declared before window, so app exists when the constructor body creates and fetches the
    // "quor" window.
    std::shared_ptr<shell::fake::App> app = shell::fake::App::make();
    std::shared_ptr<shell::fake::Window> window;
};

// The first loop covers near misses: a case change, a trailing space, an unrelated name, a
// plugin-style name and the empty name. None may be claimed.
TEST_F(Dispatch, TakesOnlyTheThirteenNamesExactlyAsWritten) {
    for (const std::string name :
         {"Download_file", "download_file ", "reveal", "plugin:shell|open", ""}) {
        const auto answer = call(name, json::object());
        EXPECT_FALSE(answer->handled) << name;
        // Left to the shell: only the reply's own safety net answered, when the call went away.
        EXPECT_EQ(answer->value, "Command " + name + " ended without a reply") << name;
    }
    // All thirteen listed names must be claimed, even with an empty argument object.
    for (const std::string name :
         {"download_file", "send_notification", "close_notification", "increment_dock_badge",
          "set_dock_badge", "set_dock_badge_label", "clear_dock_badge", "update_theme_mode",
          "set_zoom", "webview_navigate", "set_title_bar_color", "quit_app", "reveal_download"}) {
        EXPECT_TRUE(call(name, json::object())->handled) << name;
    }
}

// Set_dock_badge treats a null argument object, a missing key and a null count alike, and accepts
// negatives. It refuses 2.5 and 9223372036854775808, one past the largest signed 64-bit value.
// Colour channels must lie in 0–255, so 256 and -1 are refused. Set_zoom takes fractional percents
// but not strings. Extra keys are ignored.
TEST_F(Dispatch, ReadsEachArgumentKindAndRefusesValuesOfAnother) {
    struct Case {
        std::string command;
        json args;
        std::string reply;  // "null", or the start of the error text
    };
    const std::vector<Case> cases = {
        {"set_dock_badge", json(nullptr), "null"},
        {"set_dock_badge", json::object(), "null"},
        {"set_dock_badge", {{"count", nullptr}}, "null"},
        {"set_dock_badge", {{"count", -3}}, "null"},
        {"set_dock_badge", {{"count", 2.5}}, "invalid args `count` for command `set_dock_badge`: "},
        {"set_dock_badge", {{"count", 9223372036854775808ull}}, "invalid args `count`"},
        {"set_dock_badge_label", {{"label", 7}}, "invalid args `label`"},
        {"set_title_bar_color", {{"red", 10}, {"green", 20}, {"blue", 30}}, "null"},
        {"set_title_bar_color", {{"red", 256}, {"green", 0}, {"blue", 0}}, "invalid args `red`"},
        {"set_title_bar_color", {{"red", -1}, {"green", 0}, {"blue", 0}}, "invalid args `red`"},
        {"set_title_bar_color",
         {{"red", 1}, {"green", 2}},
         "command set_title_bar_color missing required key blue"},
        {"set_zoom", {{"percent", 150}}, "null"},
        {"set_zoom", {{"percent", 150.5}}, "null"},
        {"set_zoom", {{"percent", "150"}}, "invalid args `percent` for command `set_zoom`: "},
        {"webview_navigate", {{"action", "back"}, {"extra", 1}}, "null"},
        {"webview_navigate",
         {{"action", "Reload"}},
         "Unknown webview_navigate action 'Reload' (expected reload|back|forward)"},
        {"webview_navigate", json::object(),
         "command webview_navigate missing required key action"},
        {"close_notification", {{"id", "quor-1-abc"}}, "null"},
        {"close_notification", {{"id", "a.b"}}, "Notification id must be alphanumeric, '-' or '_'"},
        {"close_notification",
         {{"id", std::string(65, 'a')}},
         "Notification id must be 1-64 characters"},
        {"reveal_download", json::object(), "No finished download to show"},
    };
    // Every case here must be answered before dispatch returns, so none of these commands is
    // queued.
    for (const auto& c : cases) {
        const auto answer = call(c.command, c.args);
        ASSERT_TRUE(answer->ok.has_value()) << c.command << " " << c.args << " was not answered";
        if (c.reply == "null") {
            EXPECT_TRUE(*answer->ok) << c.command << " " << c.args << ": " << answer->value;
            EXPECT_TRUE(answer->value.is_null());
        } else {
            EXPECT_FALSE(*answer->ok) << c.command << " " << c.args;
            // Only a prefix is compared because type errors carry parser detail after the colon.
            EXPECT_TRUE(answer->value.get<std::string>().starts_with(c.reply))
                << c.command << " " << c.args << ": " << answer->value;
        }
    }
    // The last accepted set_zoom was 150.5, so the factor is 150.5 / 100 = 1.505. The later "150"
    // string case was refused and left it unchanged.
    EXPECT_DOUBLE_EQ(window->zoom(), 1.505);
}

// A window command called without a window is answered with an error and changes nothing. The zoom
// stays at its starting factor of 1.0.
TEST_F(Dispatch, RefusesWindowCommandsCalledFromAWebViewWithoutAWindow) {
    const auto answer = call("set_zoom", {{"percent", 100}}, false);
    ASSERT_TRUE(answer->ok.has_value());
    EXPECT_FALSE(*answer->ok);
    EXPECT_DOUBLE_EQ(window->zoom(), 1.0);
}

// Download_file is claimed even with unreadable params, because its arguments are read only inside
// the queued task.
TEST_F(Dispatch, MovesTaskCommandsToTheRuntimeBeforeReadingTheirArguments) {
    const auto download = call("download_file", {{"params", "not a record"}});
    const auto theme = call("update_theme_mode", {{"mode", "dark"}});
    EXPECT_TRUE(download->handled);
    // EXPECT_FALSE on the optional tests that it is empty, since an optional converts to bool by
    // has_value.
    EXPECT_FALSE(download->ok) << "answered before the task ran";
    EXPECT_FALSE(theme->ok);
    // Run_pending runs the theme task from the short-task queue and run_dedicated runs the
    // download. Each reports running exactly one.
    EXPECT_EQ(app->fake_runtime().run_pending(), 1);
    EXPECT_EQ(app->fake_runtime().run_dedicated(), 1);

    ASSERT_TRUE(download->ok.has_value());
    EXPECT_FALSE(*download->ok);
    EXPECT_TRUE(download->value.get<std::string>().starts_with(
        "invalid args `params` for command `download_file`: "))
        << download->value;
    EXPECT_TRUE(download->value.get<std::string>().find("struct DownloadFileParams") !=
                std::string::npos)
        << download->value;
    // The unreadable params must end the download before it evaluates any script on the window.
    EXPECT_TRUE(window->evaluated_scripts().empty()) << "a toast before the arguments were read";
    EXPECT_EQ(theme->ok, true);
    EXPECT_EQ(window->set_theme_value(), shell::Theme::dark);
}

// Twelve downloads are left unrun. All twelve sit in the dedicated queue and none in the
// short-task queue, so a theme change queued after them still runs and answers.
TEST_F(Dispatch, RunsDownloadsOutsideThePoolSoStalledOnesHoldBackNoShortTask) {
    // More downloads than the GTK pool has workers, none of which ever runs: a server that keeps
    // every connection open looks the same to the rest of the program.
    const json stalled = {{"params", {{"url", "http://127.0.0.1:9/stalled"}, {"filename", "f"}}}};
    std::vector<std::shared_ptr<Answer>> downloads;
    for (int i = 0; i < 12; ++i) downloads.push_back(call("download_file", stalled));
    auto& runtime = app->fake_runtime();
    EXPECT_EQ(runtime.pending_dedicated(), 12u);
    EXPECT_EQ(runtime.pending_tasks(), 0u) << "a download waits in the short tasks' queue";

    const auto theme = call("update_theme_mode", {{"mode", "light"}});
    EXPECT_EQ(runtime.run_pending(), 1);
    EXPECT_EQ(theme->ok, true);
    EXPECT_EQ(window->set_theme_value(), shell::Theme::light);
    // None of the downloads was answered, and all twelve are still pending afterwards.
    for (const auto& download : downloads) EXPECT_FALSE(download->ok.has_value());
    EXPECT_EQ(runtime.pending_dedicated(), 12u);
}

// The outcome record is serialised with camelCase keys. The default sound is used because silent
// was not given.
TEST_F(Dispatch, AnswersANotificationWithTheOutcomeRecord) {
    const auto answer =
        call("send_notification",
             {{"params", {{"id", "quor-1"}, {"title", "T"}, {"body", ""}, {"icon", ""}}}});
    ASSERT_EQ(answer->ok, true) << answer->value;
    // Dump compares the exact text, so key names, key order and values all matter.
    EXPECT_EQ(answer->value.dump(), R"({"nativeClick":true,"suppressed":false})");
    const auto shown = app->fake_notification()->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].sound, "Default");
}

// Hold keeps the notification service from answering. The close call on the same id is answered
// meanwhile, and release delivers the held answer to the first call.
TEST_F(Dispatch, LeavesANotificationUnansweredUntilTheServiceAnswersAndOthersRunMeanwhile) {
    app->fake_notification()->hold();
    const auto notification =
        call("send_notification",
             {{"params", {{"id", "quor-1"}, {"title", "T"}, {"body", ""}, {"icon", ""}}}});
    const auto closed = call("close_notification", {{"id", "quor-1"}});
    EXPECT_TRUE(notification->handled);
    EXPECT_FALSE(notification->ok) << "answered before the service did";
    EXPECT_EQ(closed->ok, true);

    app->fake_notification()->release();
    ASSERT_EQ(notification->ok, true) << notification->value;
    EXPECT_EQ(notification->value.dump(), R"({"nativeClick":true,"suppressed":false})");
}

// A real temporary file is recorded in a LastDownload placed in the app state, and the opener is
// held. Reveal_download must then wait for the opener while set_zoom answers meanwhile.
TEST_F(Dispatch, RevealsTheLastDownloadInItsFolderAnsweringOnceTheFileManagerHas) {
    const auto file = std::filesystem::temp_directory_path() / "quor-reveal-test.txt";
    std::ofstream(file) << "x";
    auto last = std::make_shared<LastDownload>();
    last->record(file);
    app->state().manage(last);
    app->fake_opener()->hold();
    const auto revealed = call("reveal_download", json(nullptr));
    const auto other = call("set_zoom", {{"percent", 100}});
    EXPECT_TRUE(revealed->handled);
    EXPECT_FALSE(revealed->ok) << "answered before the file manager did";
    EXPECT_EQ(other->ok, true);
    // The opener receives the canonical form of the recorded path.
    EXPECT_EQ(app->fake_opener()->revealed(),
              std::vector<std::filesystem::path>{std::filesystem::canonical(file)});

    app->fake_opener()->release();
    EXPECT_EQ(revealed->ok, true);
    // A successful reveal answers with null.
    EXPECT_EQ(revealed->value, json(nullptr));
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace quor::invoke
