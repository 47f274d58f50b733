/*
 * Checks Result: it holds either a value or an error string, moves out values that cannot be
 * copied, and has a void form that carries only an error.
 */
#include "util/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quor {
namespace {

// Maps '0' to '9' onto 0 to 9, so '7' gives 7; any other character becomes an error naming it, as
// 'x' does below.
Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return unexpected(std::string("not a digit: ") + c);
    return c - '0';
}

TEST(Result, HoldsTheValueOrTheErrorMessage) {
    auto ok = parse_digit('7');
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, 7);
    auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a digit: x");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, MovesOutValuesThatCannotBeCopied) {
    Result<std::unique_ptr<int>> boxed = std::make_unique<int>(3);
    // value() on an rvalue Result moves the unique_ptr out, which a copy could not do.
    std::unique_ptr<int> taken = std::move(boxed).value();
    EXPECT_EQ(*taken, 3);
}

TEST(Result, VoidResultCarriesOnlyTheError) {
    Result<void> fine;
    Result<void> failed = unexpected("disk full");
    EXPECT_TRUE(fine);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), "disk full");
}

}  // namespace
}  // namespace quor
