/*
 * Tests the notification functions called directly on an app with the notification plugin and a
 * window labelled "quor". The send helper collects the callback outcome, which the service gives
 * synchronously. The cases cover id checks shared by validate_notification_id and
 * close_notification, and how texts, sound and silent reach the shown notification. They also
 * cover refusal and failure messages, what a click does to the window and its page, and how keys
 * and tags are scoped by the window label.
 */
#include "app/invoke/notifications.hpp"
#include "shell/fake/app.hpp"

#include <gtest/gtest.h>

namespace quor::invoke {
namespace {

// The tests compare these expected error texts whole, not as prefixes.
const std::string kLength = "Notification id must be 1-64 characters";
const std::string kCharacters = "Notification id must be alphanumeric, '-' or '_'";

// Joins piece the given number of times, which makes it easy to build multi-byte UTF-8 ids with a
// known byte count.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

class SendNotification : public ::testing::Test {
  protected:
    SendNotification() {
        app->add_plugin(shell::NotificationPluginSpec{});
        shell::WindowOptions options;
        options.label = "quor";
        (void)app->create_window(options);
        caller = app->window("quor");
    }

    // The fake service answers at once, so the outcome is there when the call returns.
    Result<NotificationOutcome> send(const NotificationParams& params) {
        // The optional stays empty if the callback never runs. The EXPECT records that as a
        // failure, and value_or turns it into an error result so the test can go on.
        std::optional<Result<NotificationOutcome>> outcome;
        send_notification(*app, caller, params,
                          [&](Result<NotificationOutcome> sent) { outcome = sent; });
        EXPECT_TRUE(outcome) << "no answer";
        return outcome.value_or(unexpected("no answer"));
    }

    std::shared_ptr<shell::fake::App> app = shell::fake::App::make();
    std::shared_ptr<shell::fake::Window> caller;
};

// Length is counted in bytes and checked before characters. 33 two-byte characters make 66 bytes
// and get the length error, while 10 make 20 bytes and get the character error. 65 dots also get
// the length error. An id with an embedded NUL is 3 bytes long and is refused for its characters.
TEST_F(SendNotification, ChecksIdsForByteLengthFirstThenForCharactersOnBothCommands) {
    struct Case {
        std::string id;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"quor-12-a1b2c3d4", ""},
        {"A_z-09", ""},
        {std::string(64, 'a'), ""},
        {std::string(65, 'a'), kLength},
        {"", kLength},
        {"a b", kCharacters},
        {"a.b", kCharacters},
        {"a/b", kCharacters},
        {repeated("\xc3\xa9", 33), kLength},      // 66 bytes
        {repeated("\xc3\xa9", 10), kCharacters},  // 20 bytes
        {std::string(65, '.'), kLength},
        {std::string("a\0b", 3), kCharacters},
    };
    for (const auto& c : cases) {
        const auto checked = validate_notification_id(c.id);
        const auto closed = close_notification(*app, *caller, c.id);
        // An accepted id maps to the empty string, matching the empty error in the case table.
        EXPECT_EQ(checked ? "" : checked.error(), c.error) << c.id;
        EXPECT_EQ(closed ? "" : closed.error(), c.error) << "close " << c.id;
    }
}

TEST_F(SendNotification, PassesTheTextsUnchangedAndSoundsUnlessSilent) {
    struct Case {
        bool silent;
        std::optional<std::string> sound;
    };
    for (const auto& c : std::vector<Case>{{false, "Default"}, {true, std::nullopt}}) {
        // The fields are id, title, body, icon, silent and tag, in that order. The empty title and
        // icon must reach the notification unchanged rather than be refused or filled in.
        const auto outcome = send({"quor-1-x", "", "Body", "", c.silent, ""});
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_TRUE(outcome->native_click);
        EXPECT_FALSE(outcome->suppressed);
        const auto shown = app->fake_notification()->shown().back();
        EXPECT_EQ(shown.title, "");
        EXPECT_EQ(shown.body, "Body");
        EXPECT_EQ(shown.icon, "");
        // A notification that is not silent gets the "Default" sound, and a silent one gets no
        // sound.
        EXPECT_EQ(shown.sound, c.sound) << "silent " << c.silent;
    }
}

// The params are read from JSON first, so this checks the whole path from the argument record to
// the shown sound.
TEST_F(SendNotification, ReadsAnAbsentOrNullSilentAsNotSilent) {
    struct Case {
        std::optional<nlohmann::json> silent;  // none: the key is absent
        std::optional<std::string> sound;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Default"},
        {nlohmann::json(nullptr), "Default"},
        {nlohmann::json(false), "Default"},
        {nlohmann::json(true), std::nullopt},
    };
    for (const auto& c : cases) {
        nlohmann::json params = {{"id", "quor-1"}, {"title", "T"}, {"body", "B"}, {"icon", "i"}};
        if (c.silent) params["silent"] = *c.silent;
        const auto record = read_notification_params({{"params", params}}, "send_notification");
        ASSERT_TRUE(record) << record.error();
        ASSERT_TRUE(send(*record));
        EXPECT_EQ(app->fake_notification()->shown().back().sound, c.sound) << params;
    }
}

// A bad id is refused before anything is shown. A failing show is reported with the service's
// message after a fixed prefix.
TEST_F(SendNotification, ShowsNothingForABadIdAndReportsAFailedShow) {
    const auto refused = send({"bad id", "T", "B", "", false, ""});
    EXPECT_EQ(refused.error(), kCharacters);
    EXPECT_TRUE(app->fake_notification()->shown().empty());

    app->fake_notification()->fail("no notification server");
    const auto failed = send({"quor-1", "T", "B", "", false, ""});
    EXPECT_EQ(failed.error(), "Failed to show notification: no notification server");
}

// The window is hidden and minimised first. Clicking the first shown notification must show it
// again, unminimise it and focus it.
TEST_F(SendNotification, AClickBringsTheHiddenOrMinimisedWindowThatRaisedItForward) {
    ASSERT_TRUE(caller->hide());
    ASSERT_TRUE(caller->minimize());
    ASSERT_TRUE(send({"quor-1", "T", "B", "", false, ""}));
    app->fake_notification()->click(0);
    EXPECT_TRUE(caller->visible());
    EXPECT_FALSE(caller->minimized());
    EXPECT_TRUE(caller->focused());
}

// Only the clicked notification's id is sent to the page. The script checks with typeof that the
// page defines the handler before calling it, and passes the id as a quoted string.
TEST_F(SendNotification, AClickFiresTheClickEventOfTheNotificationItBelongsTo) {
    ASSERT_TRUE(send({"quor-1-a", "Channel", "", "", false, ""}));
    ASSERT_TRUE(send({"quor-2-b", "Private", "", "", false, ""}));
    app->fake_notification()->click(0);
    EXPECT_EQ(caller->evaluated_scripts(),
              std::vector<std::string>{"typeof window.__quorNotificationClick === 'function' && "
                                       "window.__quorNotificationClick(\"quor-1-a\");"});
}

// A key is the window label, a newline, then the id, and a non-empty tag is prefixed the same way.
// An empty tag stays empty. Closing with an invalid id fails and withdraws nothing, so only the
// one valid close is withdrawn.
TEST_F(SendNotification, NamesNotificationsAndTagsWithinTheWindowAndWithdrawsWhatThePageCloses) {
    ASSERT_TRUE(send({"quor-1-a", "First", "", "", false, "chat"}));
    ASSERT_TRUE(send({"quor-2-b", "Untagged", "", "", false, ""}));
    const auto shown = app->fake_notification()->shown();
    EXPECT_EQ(shown[0].key, "quor\nquor-1-a");
    EXPECT_EQ(shown[0].tag, "quor\nchat");
    EXPECT_EQ(shown[1].tag, "");

    ASSERT_TRUE(close_notification(*app, *caller, "quor-2-b"));
    ASSERT_FALSE(close_notification(*app, *caller, "quor 2"));
    EXPECT_EQ(app->fake_notification()->withdrawn(), std::vector<std::string>{"quor\nquor-2-b"});
}

}  // namespace
}  // namespace quor::invoke
