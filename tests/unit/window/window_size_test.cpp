/*
 * Checks fit_inner_size against a table of cases: a configured size in physical pixels, an
 * optional monitor with scale and work area, and the logical size expected back.
 */
#include "app/window/window_size.hpp"
#include "unit/case_name.hpp"

#include <gtest/gtest.h>

namespace quor {
namespace {

// One table row, whose name labels the case in gtest output through PrintTo.
struct SizeCase {
    const char* name;
    double width, height;
    std::optional<shell::Monitor> monitor;
    shell::LogicalSize expected;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class FittedSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FittedSize, IsTheConfiguredSizeFittedToTheWorkAreaInLogicalPixels) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(fit_inner_size(c.width, c.height, c.monitor), c.expected);
}

// The rows show these rules: 1200x780 at scale 1.5 gives 800x520. At scale 2.0 a 1080 work area
// gives 540 logical, less 40 is 500, so 2000 is cut to 500. Width is capped at the work area
// width. A work area no higher than 40 times the scale, or one with zero width, leaves the size
// unfitted and only divided by the scale.
INSTANTIATE_TEST_SUITE_P(
    Cases, FittedSize,
    testing::Values(SizeCase{"ScaledWorkAreaWithRoomDividesByTheScale",
                             1200,
                             780,
                             shell::Monitor{1.5, {1920, 1032}},
                             {800, 520}},
                    SizeCase{"TallWindowKeepsFortyLogicalPixelsFree",
                             1200,
                             2000,
                             shell::Monitor{2.0, {1920, 1080}},
                             {600, 500}},
                    SizeCase{"WideWindowIsCutToTheWorkAreaWidth",
                             3000,
                             500,
                             shell::Monitor{1.0, {1920, 1080}},
                             {1920, 500}},
                    SizeCase{"WorkAreaExactlyFortyTimesScaleHighIsNotFitted",
                             1200,
                             780,
                             shell::Monitor{1.5, {1920, 60}},
                             {800, 520}},
                    SizeCase{"WorkAreaLowerThanTheMarginIsNotFitted",
                             3000,
                             780,
                             shell::Monitor{1.0, {1920, 30}},
                             {3000, 780}},
                    SizeCase{"WorkAreaWithoutWidthIsNotFitted",
                             3000,
                             3000,
                             shell::Monitor{1.0, {0, 1080}},
                             {3000, 3000}},
                    SizeCase{
                        "NoMonitorKeepsTheSizeAtScaleOne", 1200, 780, std::nullopt, {1200, 780}}),
    test::CaseName());

}  // namespace
}  // namespace quor
