/*
 * Tests CallBudget, which caps the total argument bytes held by commands still waiting for a
 * reply. take returns either a Share, which holds its bytes until it is destroyed, or an error
 * text that explains the refusal. held reports the bytes all live shares hold together.
 */
#include "shell/call_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quor::shell {
namespace {

constexpr std::size_t MiB = 1024 * 1024;

TEST(CallBudget, TakesCallsUpToItsBoundAndRefusesTheOneThatWouldGoOver) {
    CallBudget budget(64 * MiB);
    std::vector<CallBudget::Share> held;
    for (int n = 0; n < 2; ++n) {
        auto share = budget.take(30 * MiB, "download_file");
        ASSERT_TRUE(share) << n;
        held.push_back(std::move(*share));
    }
    auto over = budget.take(30 * MiB, "download_file");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(),
              "Command download_file refused: calls waiting for a reply already hold 60.0 MiB of "
              "arguments, and this one (30.0 MiB) would go over 64 MiB; call again once they are "
              "answered");
    // 60 + 4 = 64 MiB meets the bound exactly and is taken. The share is not kept, so it is
    // destroyed at once.
    EXPECT_TRUE(budget.take(4 * MiB, "update_theme_mode")) << "what fits is still taken";
    EXPECT_EQ(budget.held(), 60 * MiB) << "a share dropped at once gives its bytes back";

    held.pop_back();
    // With one share gone, 30 MiB are held, and another 30 fits for 60 in all.
    EXPECT_TRUE(budget.take(30 * MiB, "download_file"));
}

TEST(CallBudget, RefusesACallOverTheWholeBudgetEvenWhenNothingIsHeld) {
    CallBudget budget(64 * MiB);
    // 200 MiB exceeds the whole 64 MiB even with nothing held, and this is refused with its own
    // message.
    auto over = budget.take(200 * MiB, "update_theme_mode");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(),
              "Command update_theme_mode refused: its arguments (200.0 MiB) are over the 64 MiB a "
              "call may hold");
    EXPECT_EQ(budget.held(), 0u);
    // A call that needs exactly the whole budget is accepted.
    EXPECT_TRUE(budget.take(64 * MiB, "update_theme_mode")) << "the whole budget is one call's";
}

TEST(CallBudget, GivesBytesBackOnceWhenASharesMovesAndOutlivesItsBudget) {
    auto budget = std::make_unique<CallBudget>(10);
    auto first = budget->take(6, "a");
    ASSERT_TRUE(first);
    CallBudget::Share moved = std::move(*first);
    CallBudget::Share assigned;
    assigned = std::move(moved);
    // Moving a share leaves its bytes counted once; only the final owner gives them back when it
    // goes.
    EXPECT_EQ(budget->held(), 6u);
    { CallBudget::Share gone = std::move(assigned); }
    EXPECT_EQ(budget->held(), 0u);

    auto late = budget->take(6, "a");
    ASSERT_TRUE(late);
    // late is still held when the budget is destroyed here, and it is destroyed only at the end of
    // the test.
    budget.reset();  // a reply can still be on its way when the application goes
}

}  // namespace
}  // namespace quor::shell
