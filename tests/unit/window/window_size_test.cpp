#include "app/window/window_size.hpp"

#include <gtest/gtest.h>

namespace quor {
namespace {

struct SizeCase {
    const char* name;
    double width, height;
    std::optional<WorkArea> work_area;
    LogicalSize expected;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class FittedSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FittedSize, IsTheConfiguredSizeFittedToTheWorkAreaInLogicalPixels) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(fit_inner_size(c.width, c.height, c.work_area), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FittedSize,
    testing::Values(
        SizeCase{"ScaledWorkAreaWithRoomDividesByTheScale",
                 1200,
                 780,
                 WorkArea{1920, 1032, 1.5},
                 {800, 520}},
        SizeCase{"TallWindowKeepsFortyLogicalPixelsFree",
                 1200,
                 2000,
                 WorkArea{1920, 1080, 2.0},
                 {600, 500}},
        SizeCase{
            "WideWindowIsCutToTheWorkAreaWidth", 3000, 500, WorkArea{1920, 1080, 1.0}, {1920, 500}},
        SizeCase{"WorkAreaExactlyFortyTimesScaleHighIsNotFitted",
                 1200,
                 780,
                 WorkArea{1920, 60, 1.5},
                 {800, 520}},
        SizeCase{"WorkAreaLowerThanTheMarginIsNotFitted",
                 3000,
                 780,
                 WorkArea{1920, 30, 1.0},
                 {3000, 780}},
        SizeCase{
            "WorkAreaWithoutWidthIsNotFitted", 3000, 3000, WorkArea{0, 1080, 1.0}, {3000, 3000}},
        SizeCase{"NoMonitorKeepsTheSizeAtScaleOne", 1200, 780, std::nullopt, {1200, 780}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quor
