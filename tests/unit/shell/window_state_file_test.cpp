#include "shell/window_state_file.hpp"
#include "shell/plugins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quor::shell {
namespace {

TEST(WindowStateFile, SavesOnlyTheFlaggedPropertiesOverWhatWasSavedBefore) {
    const WindowState before{800, 600, 10, 20, 1, 2, false, true, true, false};
    const WindowState now{1024, 700, 50, 60, 5, 6, true, false, false, true};
    using namespace window_state_flags;

    const auto restored_set =
        merge_window_state(before, now, size | position | maximized | decorations);  // 23
    EXPECT_EQ(restored_set, (WindowState{1024, 700, 50, 60, 5, 6, true, true, false, false}));
    EXPECT_EQ(merge_window_state(before, now, fullscreen),
              (WindowState{800, 600, 10, 20, 1, 2, false, true, true, true}));
    EXPECT_EQ(merge_window_state(std::nullopt, now, 63), now);
    EXPECT_EQ(merge_window_state(std::nullopt, now, 0), WindowState{});
}

TEST(WindowStateFile, RoundTripsThroughTheFileAndReadsPartialOrForeignEntries) {
    const auto folder =
        std::filesystem::path(testing::TempDir()) / "window-state-test" / "com.quor.test";
    std::filesystem::remove_all(folder.parent_path());
    const auto file = folder / ".window-state.json";

    auto missing = load_window_states(file);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());

    WindowStates states{{"quor", {1200, 780, -5, 30, 0, 0, true, true, false, false}},
                        {"quor-1", {}}};
    ASSERT_TRUE(store_window_states(file, states));
    auto loaded = load_window_states(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, states);

    auto partial =
        parse_window_states(R"({"quor": {"width": 640, "extra": 1, "visible": "yes"}, "x": 3})");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->size(), 1u);
    EXPECT_EQ(partial->at("quor").width, 640u);
    EXPECT_TRUE(partial->at("quor").visible);
    EXPECT_FALSE(parse_window_states("[1, 2]"));
    EXPECT_FALSE(parse_window_states("{"));
}

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    ASSERT_TRUE(store_window_states(file, states));
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "outside");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_EQ(load_window_states(file).value(), states);
    EXPECT_EQ(entries_of(folder),
              (std::vector<std::string>{".window-state.json", ".window-state.json.partial"}));

    // A directory in the file's place: the final rename fails after the state was written.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "keep");
    EXPECT_FALSE(store_window_states(file, states));
    EXPECT_EQ(entries_of(folder),
              (std::vector<std::string>{".window-state.json", ".window-state.json.partial"}));
    std::filesystem::remove_all(root);
}

struct PlacementCase {
    const char* what;
    WindowState state;
    bool size;
    bool position;
};

class RestorablePlacementOf : public testing::TestWithParam<PlacementCase> {};

TEST_P(RestorablePlacementOf, KeepsOnlyASizeThatFitsAndAPositionOnAMonitor) {
    // Side by side: 1920x1080 at the origin, 1280x1024 to its right.
    const std::vector<MonitorArea> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const auto& c = GetParam();
    // The window's own minimum: 400x300.
    const auto placement = restorable_placement(c.state, monitors, {400, 300});
    EXPECT_EQ(placement.size, c.size) << c.what;
    EXPECT_EQ(placement.position, c.position) << c.what;
}

WindowState placed(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) {
    WindowState state;
    state.width = width;
    state.height = height;
    state.x = state.prev_x = x;
    state.y = state.prev_y = y;
    return state;
}

WindowState maximized_at(std::int32_t x, std::int32_t prev_x) {
    WindowState state = placed(800, 600, x, 10);
    state.prev_x = prev_x;
    state.maximized = true;
    return state;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestorablePlacementOf,
    testing::Values(
        PlacementCase{"an ordinary window", placed(800, 600, 100, 100), true, true},
        PlacementCase{"a whole monitor", placed(1920, 1080, 0, 0), true, true},
        PlacementCase{"on the second monitor", placed(800, 600, 2000, 500), true, true},
        PlacementCase{"partly off the left edge", placed(800, 600, -700, 10), true, true},
        PlacementCase{"larger than any monitor", placed(100000, 100000, 0, 0), false, true},
        PlacementCase{"taller than any monitor", placed(800, 1081, 0, 0), false, true},
        PlacementCase{"of the largest size a file holds", placed(4294967295u, 4294967295u, 0, 0),
                      false, true},
        PlacementCase{"of no size", placed(0, 600, 0, 0), false, true},
        PlacementCase{"of one pixel", placed(1, 1, 100, 100), false, true},
        PlacementCase{"narrower than its minimum", placed(399, 600, 100, 100), false, true},
        PlacementCase{"shorter than its minimum", placed(800, 299, 100, 100), false, true},
        PlacementCase{"of exactly its minimum", placed(400, 300, 100, 100), true, true},
        PlacementCase{"far off every monitor", placed(800, 600, -50000, 50000), true, false},
        PlacementCase{"just right of the last monitor", placed(800, 600, 3200, 0), true, false},
        PlacementCase{"below the shorter monitor", placed(800, 600, 2000, 1024), true, false},
        PlacementCase{"maximised, back where it was before", maximized_at(-50000, 100), true, true},
        PlacementCase{"maximised, from off every monitor", maximized_at(100, -50000), true,
                      false}));

TEST(RestorablePlacementOf, NothingWithoutMonitors) {
    const auto placement = restorable_placement(placed(800, 600, 0, 0), {}, {});
    EXPECT_FALSE(placement.size);
    EXPECT_FALSE(placement.position);
}

}  // namespace
}  // namespace quor::shell
