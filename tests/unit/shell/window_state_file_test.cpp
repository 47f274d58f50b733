/*
 * These tests cover window-state persistence in four parts. merge_window_state builds a saved
 * state from an earlier one and the current one, guided by property flags. load_window_states and
 * store_window_states round-trip states through a JSON file, and the parse and serialize functions
 * handle the text form. follow_window_report turns a window report into the state worth keeping,
 * and restorable_placement decides which saved size and position may be put back on the given
 * monitors. The file tests each work in a scratch folder under the test temp dir, which they clear
 * first, so leftovers from earlier runs cannot change the outcome.
 */
#include "shell/window_state_file.hpp"
#include "shell/plugins.hpp"
#include "unit/case_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quor::shell {
namespace {

TEST(WindowStateFile, SavesOnlyTheFlaggedPropertiesOverWhatWasSavedBefore) {
    // The positional fields run width, height, x, y, prev_x, prev_y, maximized, visible,
    // decorations, fullscreen. The two states differ in every field, so each one shows which side
    // it came from.
    const WindowState before{800, 600, 10, 20, 1, 2, false, true, true, false};
    const WindowState now{1024, 700, 50, 60, 5, 6, true, false, false, true};
    using namespace window_state_flags;

    const auto restored_set =
        merge_window_state(before, now, size | position | maximized | decorations);  // 23
    // Flagged fields come from now and the others from before. The position flag also carries
    // prev_x and prev_y (5, 6). Visible stays true and fullscreen stays false, taken from before.
    EXPECT_EQ(restored_set, (WindowState{1024, 700, 50, 60, 5, 6, true, true, false, false}));
    EXPECT_EQ(merge_window_state(before, now, fullscreen),
              (WindowState{800, 600, 10, 20, 1, 2, false, true, true, true}));
    // With no earlier state, a mask of 63 gives back now unchanged.
    EXPECT_EQ(merge_window_state(std::nullopt, now, 63), now);
    // With no earlier state and no flags, every field falls back to a default-constructed
    // WindowState.
    EXPECT_EQ(merge_window_state(std::nullopt, now, 0), WindowState{});
}

TEST(WindowStateFile, RoundTripsThroughTheFileAndReadsPartialOrForeignEntries) {
    const auto folder =
        std::filesystem::path(testing::TempDir()) / "window-state-test" / "com.quor.test";
    // Removing the parent folder makes sure the file is really missing for the first load.
    std::filesystem::remove_all(folder.parent_path());
    const auto file = folder / ".window-state.json";

    // A missing file is not an error: it loads as an empty set of states.
    auto missing = load_window_states(file);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());

    // Only width and height are given, so the other fields keep their defaults. Clearing
    // positioned checks that the flag survives the trip through the file.
    WindowState unplaced{640, 480};
    unplaced.positioned = false;
    WindowStates states{{"quor", {1200, 780, -5, 30, 0, 0, true, true, false, false}},
                        {"quor-1", {}},
                        {"quor-2", unplaced}};
    ASSERT_TRUE(store_window_states(file, states));
    auto loaded = load_window_states(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, states);

    // The unknown key "extra" is ignored, and "visible": "yes" is not taken, so visible keeps its
    // default of true. The top-level "x": 3 is not an object and is dropped, which leaves one
    // entry.
    auto partial =
        parse_window_states(R"({"quor": {"width": 640, "extra": 1, "visible": "yes"}, "x": 3})");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->size(), 1u);
    EXPECT_EQ(partial->at("quor").width, 640u);
    EXPECT_TRUE(partial->at("quor").visible);
    // Text whose top level is not an object, or that is not complete JSON, fails as a whole.
    EXPECT_FALSE(parse_window_states("[1, 2]"));
    EXPECT_FALSE(parse_window_states("{"));
}

TEST(WindowStateFile, AStateWithNoKnownPositionWritesNoneAndKeepsTheOneSavedBefore) {
    // The eleventh field, positioned, is false here. With no known position, neither x nor prev_x
    // is written.
    WindowState unplaced{640, 480, 0, 0, 0, 0, false, true, true, false, false};
    const auto text = serialize_window_states({{"quor", unplaced}});
    EXPECT_EQ(text.find("\"x\""), std::string::npos) << text;
    EXPECT_EQ(text.find("prev_x"), std::string::npos) << text;

    // A window system without positions saved over a state that has one: the size changes, the
    // place stays.
    const WindowState before{800, 600, 300, 200, 300, 200, false, true, true, false};
    const auto merged = merge_window_state(before, unplaced, window_state_flags::size);
    // Only size was flagged, so the width and height become 640x480 while x, y, prev_x and prev_y
    // stay at 300, 200 from before.
    EXPECT_EQ(merged, (WindowState{640, 480, 300, 200, 300, 200, false, true, true, false}));
}

// One report case: the state kept before, the report the window gives now, whether the window
// system reports positions, and the state that should be kept afterwards.
struct ReportCase {
    const char* what;
    WindowState before;
    // The report fields run x, y, width, height, maximized, fullscreen, visible, decorations. In
    // "moved and resized", the report {300, 250, 900, 700, ...} becomes 900x700 at 300,250.
    WindowReport now;
    bool positions_known;
    WindowState kept;
    friend void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.what; }
};

class WindowReportFollowed : public testing::TestWithParam<ReportCase> {};

TEST_P(WindowReportFollowed, KeepsTheNormalGeometryAndTheMaximisedFlagBeneathFullScreen) {
    const auto& c = GetParam();
    EXPECT_EQ(follow_window_report(c.before, c.now, c.positions_known), c.kept) << c.what;
}

// 850x600 at 200,150, in its normal state.
constexpr WindowState k_normal{850, 600, 200, 150, 200, 150, false, true, true, false};
// Maximised, x and y take the report's -5,-5. Width and height stay 850x600 rather than the
// report's 1290x1000, and prev stays 200,150, so the normal geometry survives beneath.
constexpr WindowState k_maximized{850, 600, -5, -5, 200, 150, true, true, true, false};
// The report says maximised false and full screen true. The kept state still has maximised true
// beneath full screen, so leaving full screen can return to the maximised window.
constexpr WindowState k_maximized_full_screen{850, 600, -5, -5, 200, 150, true, true, true, true};
constexpr WindowState k_normal_full_screen{850, 600, 200, 150, 200, 150, false, true, true, true};

// When positions are unknown, the report's 0,0 is ignored and x and y stay 200,150. When the
// window is maximised under unknown positions, only the flag changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowReportFollowed,
    testing::Values(ReportCase{"moved and resized",
                               k_normal,
                               {300, 250, 900, 700, false, false, true, true},
                               true,
                               {900, 700, 300, 250, 300, 250, false, true, true, false}},
                    ReportCase{"maximised",
                               k_normal,
                               {-5, -5, 1290, 1000, true, false, true, true},
                               true,
                               k_maximized},
                    ReportCase{"full screen",
                               k_normal,
                               {0, 0, 1280, 1024, false, true, true, true},
                               true,
                               k_normal_full_screen},
                    ReportCase{"full screen from maximised, the manager dropping maximised",
                               k_maximized,
                               {0, 0, 1280, 1024, false, true, true, true},
                               true,
                               k_maximized_full_screen},
                    ReportCase{"back from full screen to maximised",
                               k_maximized_full_screen,
                               {-5, -5, 1290, 1000, true, false, true, true},
                               true,
                               k_maximized},
                    ReportCase{"back from full screen to normal",
                               k_normal_full_screen,
                               {200, 150, 850, 600, false, false, true, true},
                               true,
                               k_normal},
                    ReportCase{"resized where positions are unknown",
                               k_normal,
                               {0, 0, 900, 700, false, false, true, true},
                               false,
                               {900, 700, 200, 150, 200, 150, false, true, true, false}},
                    ReportCase{"maximised where positions are unknown",
                               k_normal,
                               {0, 0, 1280, 1024, true, false, true, true},
                               false,
                               {850, 600, 200, 150, 200, 150, true, true, true, false}},
                    ReportCase{"hidden and undecorated",
                               k_normal,
                               {200, 150, 850, 600, false, false, false, false},
                               true,
                               {850, 600, 200, 150, 200, 150, false, false, false, false}}),
    [](const auto& test) { return test::case_name(test.param.what); });

// The names are sorted so the checks below do not depend on the order directory_iterator yields.
std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A symlink sits at the name of the temporary file. The write must not reach the file it points
// to, and a failed save must leave no extra entry behind.
TEST(WindowStateFile, SavingNeverWritesThroughAnEntryBesideTheFileAndAFailureLeavesNothing) {
    const auto root = std::filesystem::path(testing::TempDir()) / "window-state-planted";
    std::filesystem::remove_all(root);
    const auto folder = root / "com.quor.test";
    std::filesystem::create_directories(folder);
    const auto file = folder / ".window-state.json";
    const auto outside = root / "outside.txt";
    std::ofstream(outside) << "outside";
    // Where an earlier version wrote its temporary file.
    std::filesystem::create_symlink(outside, folder / ".window-state.json.partial");

    const WindowStates states{{"quor", {1200, 780, 5, 30, 5, 30, false, true, true, false}}};
    // The save succeeds even though the symlink is in the way. Afterwards the linked file still
    // reads "outside", and the state file is a regular file of its own.
    ASSERT_TRUE(store_window_states(file, states));
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "outside");
    // symlink_status is used so that the check does not follow a link; a link left at the file's
    // path would fail it.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_EQ(load_window_states(file).value(), states);
    // After a successful save, the folder holds only the state file and one entry named .partial.
    EXPECT_EQ(entries_of(folder),
              (std::vector<std::string>{".window-state.json", ".window-state.json.partial"}));

    // A directory in the file's place: the final rename fails after the state was written.
    std::filesystem::remove(file);
    // A non-empty directory now occupies the file's path, so the final rename cannot replace it.
    std::filesystem::create_directories(file / "keep");
    EXPECT_FALSE(store_window_states(file, states));
    // The failed save leaves the same two names, so no extra temporary entry remains beside them.
    EXPECT_EQ(entries_of(folder),
              (std::vector<std::string>{".window-state.json", ".window-state.json.partial"}));
    std::filesystem::remove_all(root);
}

// Where a window is put back, when it is.
struct Spot {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// One placement case: the state to restore, whether its size should be kept, and the position it
// should get, or nullopt when none is restored.
struct PlacementCase {
    const char* what;
    WindowState state;
    bool size;
    std::optional<Spot> position;
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.what; }
};

class RestorablePlacementOf : public testing::TestWithParam<PlacementCase> {};

TEST_P(RestorablePlacementOf, KeepsOnlyASizeThatFitsAndAPositionWhereTheWindowCanBeGrabbed) {
    // Side by side: 1920x1080 at the origin, 1280x1024 to its right.
    const std::vector<MonitorArea> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const auto& c = GetParam();
    // The window's own minimum: 400x300; 100 px of its top edge must stay on a monitor.
    const auto placement = restorable_placement(c.state, monitors, {400, 300}, {100, 100});
    EXPECT_EQ(placement.size, c.size) << c.what;
    // Whether a position is present is asserted first, so that x and y are only compared when one
    // is expected.
    ASSERT_EQ(placement.position, c.position.has_value()) << c.what;
    if (!c.position) return;
    EXPECT_EQ(placement.x, c.position->x) << c.what;
    EXPECT_EQ(placement.y, c.position->y) << c.what;
}

// The previous position is set equal to the current one, so the normal geometry and the current
// geometry match.
WindowState placed(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) {
    WindowState state;
    state.width = width;
    state.height = height;
    state.x = state.prev_x = x;
    state.y = state.prev_y = y;
    return state;
}

// For a maximised state, y is 10 and x may differ from prev_x. In "back where it was before", x is
// -50000 and prev_x is 100, and the result is 100,10, so the previous position is the one placed.
WindowState maximized_at(std::int32_t x, std::int32_t prev_x) {
    WindowState state = placed(800, 600, x, 10);
    state.prev_x = prev_x;
    state.maximized = true;
    return state;
}

WindowState unpositioned() {
    WindowState state = placed(800, 600, 100, 100);
    state.positioned = false;
    return state;
}

// Worked cases. At x = -795, only 5 of the 800 px are on a monitor, so x moves to -700 and 100 px
// stay on screen. At x = 3199, x moves to 3200 - 100 = 3100. At y = 1071, y moves to 1080 - 100 =
// 980. A window with no overlap at all, such as x = 3200, gets no position. A size that is
// rejected can still keep its position.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestorablePlacementOf,
    testing::Values(
        PlacementCase{"an ordinary window", placed(800, 600, 100, 100), true, Spot{100, 100}},
        PlacementCase{"a whole monitor", placed(1920, 1080, 0, 0), true, Spot{0, 0}},
        PlacementCase{"on the second monitor", placed(800, 600, 2000, 500), true, Spot{2000, 500}},
        PlacementCase{"across both monitors", placed(800, 600, 1500, 100), true, Spot{1500, 100}},
        PlacementCase{"with just enough left of the left edge", placed(800, 600, -700, 10), true,
                      Spot{-700, 10}},
        PlacementCase{"a sliver left of the left edge", placed(800, 600, -795, 10), true,
                      Spot{-700, 10}},
        PlacementCase{"a sliver right of the last monitor", placed(800, 600, 3199, 0), true,
                      Spot{3100, 0}},
        PlacementCase{"a sliver above the bottom", placed(800, 600, 100, 1071), true,
                      Spot{100, 980}},
        PlacementCase{"its top edge above the monitor", placed(800, 600, 100, -300), true,
                      Spot{100, 0}},
        PlacementCase{"a sliver in a corner", placed(800, 600, -790, 1075), true, Spot{-700, 980}},
        PlacementCase{"larger than any monitor", placed(100000, 100000, 0, 0), false, Spot{0, 0}},
        PlacementCase{"taller than any monitor", placed(800, 1081, 0, 0), false, Spot{0, 0}},
        PlacementCase{"of the largest size a file holds", placed(4294967295u, 4294967295u, 0, 0),
                      false, Spot{0, 0}},
        PlacementCase{"of no size", placed(0, 600, 0, 0), false, Spot{0, 0}},
        PlacementCase{"of one pixel", placed(1, 1, 100, 100), false, Spot{100, 100}},
        PlacementCase{"of no usable size on the right edge", placed(1, 1, 3199, 100), false,
                      Spot{3199, 100}},
        PlacementCase{"narrower than its minimum", placed(399, 600, 100, 100), false,
                      Spot{100, 100}},
        PlacementCase{"shorter than its minimum", placed(800, 299, 100, 100), false,
                      Spot{100, 100}},
        PlacementCase{"of exactly its minimum", placed(400, 300, 100, 100), true, Spot{100, 100}},
        PlacementCase{"far off every monitor", placed(800, 600, -50000, 50000), true, std::nullopt},
        PlacementCase{"just right of the last monitor", placed(800, 600, 3200, 0), true,
                      std::nullopt},
        PlacementCase{"below the shorter monitor", placed(800, 600, 2000, 1024), true,
                      std::nullopt},
        PlacementCase{"maximised, back where it was before", maximized_at(-50000, 100), true,
                      Spot{100, 10}},
        PlacementCase{"maximised, from a sliver", maximized_at(100, -795), true, Spot{-700, 10}},
        PlacementCase{"maximised, from off every monitor", maximized_at(100, -50000), true,
                      std::nullopt},
        PlacementCase{"with no known position", unpositioned(), true, std::nullopt}),
    [](const auto& test) { return test::case_name(test.param.what); });

// With an empty monitor list, neither the size nor the position is restored.
TEST(RestorablePlacementOf, NothingWithoutMonitors) {
    const auto placement = restorable_placement(placed(800, 600, 0, 0), {}, {}, {});
    EXPECT_FALSE(placement.size);
    EXPECT_FALSE(placement.position);
}

}  // namespace
}  // namespace quor::shell
