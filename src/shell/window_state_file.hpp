#pragma once

// The window-state plugin's file (".window-state.json" in the application's configuration
// folder): one JSON object keyed by window label, each value the state of that window. Every
// backend's window-state plugin reads and writes it through these functions and only measures and
// applies the native geometry itself.

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::shell {

struct WindowState {
    std::uint32_t width = 0;  // physical pixels
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The window's normal geometry is width, height, prev_x and prev_y: a maximised window keeps
    // them to return to, and x, y are where it is maximised. A full-screen window keeps all of
    // its normal geometry (x, y too), since full screen is not always saved.
    std::int32_t prev_x = 0;
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    // False: no position is known (a window system that keeps positions from its clients made
    // this state); x, y, prev_x and prev_y are neither saved nor restored.
    bool positioned = true;
    bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// A state text; members a value lacks keep their defaults, unknown members are ignored.
Result<WindowStates> parse_window_states(std::string_view json);
std::string serialize_window_states(const WindowStates& states);

// The state saved for a window with `flags` (window_state_flags): the flagged properties from
// `current`, the others as they were saved before (`previous`, or the defaults for a new window).
WindowState merge_window_state(const std::optional<WindowState>& previous,
                               const WindowState& current, std::uint32_t flags);

// What a window shows at one moment, as the window system reports it: its state and its geometry
// (physical pixels; x, y the top-left corner of its frame).
struct WindowReport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool maximized = false;
    bool fullscreen = false;
    bool visible = true;
    bool decorated = true;
};

// The state to keep for a window that was `before` and now reports `now`. Only a window in its
// normal state gives its normal geometry; a maximised one gives where it is maximised. Some
// window managers drop MAXIMIZED while a window is full screen and give it back afterwards, so
// full screen keeps the maximised flag it began with. Without `positions_known` (a window system
// that keeps positions from its clients) the positions are left as they were.
WindowState follow_window_report(const WindowState& before, const WindowReport& now,
                                 bool positions_known);

// A monitor's area in physical pixels.
struct MonitorArea {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A size in physical pixels.
struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// No window is restored smaller than this on each side, in logical pixels, whatever its own
// minimum: a window the user made smaller still is rare, and a sliver no one can grab to resize
// is worse.
inline constexpr std::uint32_t k_smallest_restored_side = 100;

// Which saved properties can be applied on these monitors. A file from another monitor setup, or
// a damaged one, may hold a size no screen can show, a size no user could have made (below
// `smallest`, the window's minimum) or a position on no screen; applying them would leave the
// window out of the user's reach, so those are not restored and the window keeps the size and
// place it was built with.
// A window that overlaps a monitor only by a sliver cannot be grabbed: it is moved just enough
// to keep `grip` of its top edge (where the title bar is) inside the monitor it overlaps most.
struct RestorablePlacement {
    bool size = false;      // width and height fit on the largest monitor, and are not too small
    bool position = false;  // at the position it returns to, the window overlaps a monitor
    std::int64_t x = 0;     // with `position`: where to put the window
    std::int64_t y = 0;
};
RestorablePlacement restorable_placement(const WindowState& state,
                                         std::span<const MonitorArea> monitors, PixelSize smallest,
                                         PixelSize grip);

// The window's top edge kept on a monitor at restore, each way, in logical pixels: enough to take
// hold of its title bar.
inline constexpr std::uint32_t k_restored_grip = 100;

// A few windows' states take a few hundred bytes; a file beyond this is not one this program wrote.
inline constexpr std::size_t k_max_window_state_bytes = 1024 * 1024;

// Reads the file; a missing file is an empty set of states. An entry that is not a regular file
// (never waited on) or longer than k_max_window_state_bytes is an error.
Result<WindowStates> load_window_states(const std::filesystem::path& file);
// Writes the file, creating its folder.
Result<void> store_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace quor::shell
