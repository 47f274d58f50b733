/*
 * Drives the dock-badge commands through dispatch_command with a fake shell app and checks, after
 * each call, the reply, the count the main window shows and the process-wide BADGE_COUNT. The
 * fixture makes the window labelled "quor" and sends calls from "quor-2" whenever that window
 * exists, so tests can see that the badge reaches the main window whichever window calls. Tables
 * of step sequences cover increments, set counts, labels and clearing; further tests cover strict
 * parsing of counts, a missing main window, a shell failure and refused arguments.
 */
#include "app/invoke/badges.hpp"
#include "app/invoke/dispatch.hpp"
#include "shell/fake/app.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace quor::invoke {
namespace {

using nlohmann::json;
using Badge = std::optional<std::int64_t>;  // none: the badge was removed

class Badges : public ::testing::Test {
  protected:
    Badges() {
        BADGE_COUNT.store(0);  // the counter lives for the process, as it does in the application
        shell::WindowOptions options;
        options.label = "quor";
        (void)app->create_window(options);
        // The main window is fetched once here; later tests may close it but keep this pointer to
        // check its badge.
        main = app->window("quor");
    }

    // The reply: "" for null, else the error text; none when nothing answered.
    std::optional<std::string> call_through_dispatcher(const std::string& name, json args) {
        std::optional<std::string> reply;
        shell::CommandCall call;
        call.name = name;
        call.args = std::move(args);
        // The caller is the second window when one exists, else the main window.
        call.window = app->window("quor-2") ? app->window("quor-2") : main;
        // The reply is captured by reference, so only an answer given before dispatch_command
        // returns is seen; a failure's value is read as its error text.
        call.reply = shell::CommandReply(
            name, [&reply](bool ok, json value) { reply = ok ? "" : value.get<std::string>(); });
        dispatch_command(call);
        return reply;
    }

    std::shared_ptr<shell::fake::App> app = shell::fake::App::make();
    std::shared_ptr<shell::fake::Window> main;
};

// One command with its arguments, the badge the main window should then show, and the expected
// reply.
struct Step {
    Step(std::string name, json arguments, Badge shown, std::string reply_error = "")
        : command(std::move(name)),
          args(std::move(arguments)),
          badge(shown),
          error(std::move(reply_error)) {}
    std::string command;
    json args;
    Badge badge;        // what the main window shows afterwards
    std::string error;  // empty: the reply is null
};

struct Sequence {
    std::string name;
    std::vector<Step> steps;
    std::int64_t counter;  // BADGE_COUNT at the end
};

const json no_args = json::object();
// Builds the argument object for set_dock_badge; any JSON value, including null or a fraction, can
// be passed.
json count(json value) {
    return {{"count", value}};
}
// Builds the argument object for the label command.
json label(json value) {
    return {{"label", value}};
}

TEST_F(Badges, PassOnTheCountsTheCounterRulesGive) {
    // The sequences pin the counter rules: an increment adds one; a set count replaces the
    // counter; 100000 removes the badge and resets the counter, so the next increment shows 1;
    // 99999 is the cap, so incrementing keeps 99999; a label shows its number but zeroes the
    // counter; a label over 16 characters is refused and leaves the badge as it was; clearing
    // resets both.
    const std::vector<Sequence> sequences = {
        {"three increments from the start",
         {{"increment_dock_badge", no_args, 1},
          {"increment_dock_badge", no_args, 2},
          {"increment_dock_badge", no_args, 3}},
         3},
        {"an increment after a set count",
         {{"set_dock_badge", count(5), 5}, {"increment_dock_badge", no_args, 6}},
         6},
        {"a count above the highest removes the badge and is not lowered",
         {{"set_dock_badge", count(100000), std::nullopt}, {"increment_dock_badge", no_args, 1}},
         1},
        {"the highest count stays the highest",
         {{"set_dock_badge", count(99999), 99999}, {"increment_dock_badge", no_args, 99999}},
         99999},
        {"absent, null, zero and negative counts remove the badge",
         {{"set_dock_badge", count(7), 7},
          {"set_dock_badge", no_args, std::nullopt},
          {"set_dock_badge", count(4), 4},
          {"set_dock_badge", count(nullptr), std::nullopt},
          {"set_dock_badge", count(0), std::nullopt},
          {"set_dock_badge", count(-3), std::nullopt}},
         0},
        {"a numeric label shows its number but leaves the counter at 0",
         {{"set_dock_badge", count(9), 9},
          {"set_dock_badge_label", label("  12  "), 12},
          {"increment_dock_badge", no_args, 1}},
         1},
        {"labels read strictly as signed 64-bit counts",
         {{"set_dock_badge_label", label("+7"), 7},
          {"set_dock_badge_label", label("007"), 7},
          {"set_dock_badge_label", label("-7"), -7},
          // Longer than any label may be: refused before it is read as a number.
          {"set_dock_badge_label", label("12345678901234567890"), -7,
           "Badge label must be 16 characters or fewer"}},
         0},
        {"labels that are not numbers remove the badge",
         {{"set_dock_badge_label", label("•"), std::nullopt},
          {"set_dock_badge_label", label("3"), 3},
          {"set_dock_badge_label", label("new"), std::nullopt},
          {"set_dock_badge_label", label("+"), std::nullopt},
          {"set_dock_badge_label", label("+-7"), std::nullopt},
          {"set_dock_badge_label", label("1 2"), std::nullopt},
          {"set_dock_badge_label", label("1.5"), std::nullopt},
          {"set_dock_badge_label", label("1,000"), std::nullopt},
          {"set_dock_badge_label", label("\xef\xbc\x97"), std::nullopt}},  // a full-width 7
         0},
        {"absent, null and blank labels remove the badge",
         {{"set_dock_badge_label", label("4"), 4},
          {"set_dock_badge_label", no_args, std::nullopt},
          {"set_dock_badge_label", label("4"), 4},
          {"set_dock_badge_label", label(nullptr), std::nullopt},
          {"set_dock_badge_label", label("4"), 4},
          {"set_dock_badge_label", label(" \t\n\xe3\x80\x80"), std::nullopt}},  // ideographic space
         0},
        {"labels are limited to 16 characters, not bytes, after trimming",
         {{"set_dock_badge", count(3), 3},
          {"set_dock_badge_label", label(std::string(17, 'a')), 3,
           "Badge label must be 16 characters or fewer"},
          {"increment_dock_badge", no_args, 1},
          {"set_dock_badge_label", label("  " + std::string(16, '1') + "  "), 1111111111111111},
          {"set_dock_badge_label", label([] {
               std::string text;
               for (int i = 0; i < 16; ++i) text += "\xc3\xa9";  // é, two bytes each
               return text;
           }()),
           std::nullopt}},
         0},
        {"clearing removes the badge and the counter",
         {{"set_dock_badge", count(8), 8},
          {"clear_dock_badge", no_args, std::nullopt},
          {"increment_dock_badge", no_args, 1}},
         1},
    };
    // The counter is global to the process, so each sequence starts it at 0 again.
    for (const auto& sequence : sequences) {
        BADGE_COUNT.store(0);
        for (const auto& step : sequence.steps) {
            const auto reply = call_through_dispatcher(step.command, step.args);
            ASSERT_TRUE(reply.has_value()) << sequence.name << ": " << step.command;
            EXPECT_EQ(*reply, step.error)
                << sequence.name << ": " << step.command << " " << step.args;
            // The outer optional tells a window whose badge was never set from one whose badge was
            // removed; the second window's check below relies on that.
            EXPECT_EQ(main->badge_count(), std::optional<Badge>(step.badge))
                << sequence.name << ": " << step.command << " " << step.args;
        }
        EXPECT_EQ(BADGE_COUNT.load(), sequence.counter) << sequence.name;
    }
}

// Only an optional single sign followed by decimal digits is accepted, leading zeros allowed,
// across the full signed 64-bit range; one past either end, whitespace, hex and exponents all give
// none.
TEST(BadgeCounts, AreReadAsSigned64BitDecimalsAndNothingElse) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"++7", std::nullopt},
        {"-+7", std::nullopt},
        {"+-7", std::nullopt},
        {"--7", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(parse_badge_count(text), count) << text;
}

// The second window is created first, so the call comes from "quor-2" while the badge lands on
// "quor".
TEST_F(Badges, GoToTheMainWindowWhicheverWindowCalls) {
    shell::WindowOptions options;
    options.label = "quor-2";
    (void)app->create_window(options);
    EXPECT_EQ(call_through_dispatcher("set_dock_badge", count(4)), "");
    EXPECT_EQ(main->badge_count(), std::optional<Badge>(4));
    EXPECT_FALSE(app->window("quor-2")->badge_count().has_value());
}

// With the main window closed each command answers an error, yet the counter is still written: 1
// after the increment, 5 after the set, 0 after clearing. The final label leaves it at 0 even
// after another set of 5, as labels do.
TEST_F(Badges, WriteTheCounterEvenWithoutAMainWindow) {
    shell::WindowOptions options;
    options.label = "quor-2";
    (void)app->create_window(options);
    ASSERT_TRUE(main->raise_close_request());
    ASSERT_EQ(app->get_window("quor"), nullptr);

    EXPECT_EQ(call_through_dispatcher("increment_dock_badge", no_args), "Main window not found");
    EXPECT_EQ(BADGE_COUNT.load(), 1);
    EXPECT_EQ(call_through_dispatcher("set_dock_badge", count(5)), "Main window not found");
    EXPECT_EQ(BADGE_COUNT.load(), 5);
    EXPECT_EQ(call_through_dispatcher("clear_dock_badge", no_args), "Main window not found");
    EXPECT_EQ(BADGE_COUNT.load(), 0);
    EXPECT_EQ(call_through_dispatcher("set_dock_badge", count(5)), "Main window not found");
    EXPECT_EQ(call_through_dispatcher("set_dock_badge_label", label("2")), "Main window not found");
    EXPECT_EQ(BADGE_COUNT.load(), 0);
}

// The counter is incremented even though the shell then refuses to show it, and the shell's
// message is passed on after a prefix.
TEST_F(Badges, ReportTheShellsFailureToSetTheCount) {
    main->fail(shell::fake::Window::Operation::set_badge_count, "no badge here");
    EXPECT_EQ(call_through_dispatcher("increment_dock_badge", no_args),
              "Failed to set badge count: no badge here");
    EXPECT_EQ(BADGE_COUNT.load(), 1);
}

// A fractional count and a numeric label are refused with an error, and neither the counter nor
// the shown badge moves from 6.
TEST_F(Badges, KeepTheCounterWhenTheArgumentsAreRefused) {
    ASSERT_EQ(call_through_dispatcher("set_dock_badge", count(6)), "");
    EXPECT_NE(call_through_dispatcher("set_dock_badge", count(2.5)), "");
    EXPECT_NE(call_through_dispatcher("set_dock_badge_label", label(7)), "");
    EXPECT_EQ(BADGE_COUNT.load(), 6);
    EXPECT_EQ(main->badge_count(), std::optional<Badge>(6));
}

}  // namespace
}  // namespace quor::invoke
