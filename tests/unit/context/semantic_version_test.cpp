/*
 * Checks SemanticVersion::parse. It accepts exactly major.minor.patch with an optional
 * -pre-release and +build part, and refuses missing or extra numbers, leading zeros, prefixes,
 * spaces, empty or zero-padded numeric pre-release parts, empty build parts and numbers too large
 * to store. A build part such as build.007 may keep leading zeros.
 */
#include "app/context/semantic_version.hpp"

#include <gtest/gtest.h>

namespace quor {
namespace {

TEST(SemanticVersion, ReadsThreeNumbersWithOptionalPreReleaseAndBuild) {
    auto plain = SemanticVersion::parse("1.1.0");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (SemanticVersion{1, 1, 0, "", ""}));
    auto full = SemanticVersion::parse("2.10.3-rc.1+build.007");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (SemanticVersion{2, 10, 3, "rc.1", "build.007"}));
}

TEST(SemanticVersion, RefusesWhatIsNoSemanticVersion) {
    for (const auto* text :
         {"1.1", "1", "", "1.1.0.0", "01.1.0", "1.01.0", "v1.1.0", "1.1.x", "1.1.0-", "1.1.0-01",
          "1.1.0+", "1.1.0-a..b", " 1.1.0", "1.-1.0", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(SemanticVersion::parse(text)) << text;
    }
}

}  // namespace
}  // namespace quor
