#include "shell/plugins.hpp"
#include "shell/window_state_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quor::shell {
namespace {

TEST(WindowStateFile, SavesOnlyTheFlaggedPropertiesOverWhatWasSavedBefore) {
    const WindowState before{800, 600, 10, 20, 1, 2, false, true, true, false};
    const WindowState now{1024, 700, 50, 60, 5, 6, true, false, false, true};
    using namespace window_state_flags;

    const auto restored_set = merge_window_state(before, now, size | position | maximized | decorations);  // 23
    EXPECT_EQ(restored_set, (WindowState{1024, 700, 50, 60, 5, 6, true, true, false, false}));
    EXPECT_EQ(merge_window_state(before, now, fullscreen), (WindowState{800, 600, 10, 20, 1, 2, false, true, true, true}));
    EXPECT_EQ(merge_window_state(std::nullopt, now, 63), now);
    EXPECT_EQ(merge_window_state(std::nullopt, now, 0), WindowState{});
}

TEST(WindowStateFile, RoundTripsThroughTheFileAndReadsPartialOrForeignEntries) {
    const auto folder = std::filesystem::path(testing::TempDir()) / "window-state-test" / "com.quor.test";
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

    auto partial = parse_window_states(R"({"quor": {"width": 640, "extra": 1, "visible": "yes"}, "x": 3})");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->size(), 1u);
    EXPECT_EQ(partial->at("quor").width, 640u);
    EXPECT_TRUE(partial->at("quor").visible);
    EXPECT_FALSE(parse_window_states("[1, 2]"));
    EXPECT_FALSE(parse_window_states("{"));
}

}  // namespace
}  // namespace quor::shell
