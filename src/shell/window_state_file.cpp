/*
 * Converts the window-state file between JSON text and a label-keyed map of WindowState, and
 * decides what to keep and what to restore. load_window_states reads the file and parses it. A
 * backend then follows the window's reports with follow_window_report, chooses which properties to
 * save with merge_window_state, and writes them with store_window_states. At startup,
 * restorable_placement checks a saved state against the current monitors before any of it is
 * applied. Parsing is lenient per member, so a damaged value costs only itself.
 */
#include "shell/window_state_file.hpp"

#include "shell/plugins.hpp"
#include "util/atomic_file.hpp"
#include "util/json_document.hpp"
#include "util/stored_file.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

namespace quor::shell {

namespace {

using nlohmann::json;

// Copies a member only when its JSON type fits the target. A missing or mistyped member leaves the
// default; for example, "width": -5 is not unsigned and keeps 0.
template <class T>
void read_member(const json& object, const char* key, T& target) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) target = it->template get<bool>();
    } else if constexpr (std::is_unsigned_v<T>) {
        if (it->is_number_unsigned()) target = it->template get<T>();
    } else {
        if (it->is_number_integer()) target = it->template get<T>();
    }
}

}  // namespace

Result<WindowStates> parse_window_states(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) {
        return unexpected(fmt::format("The window state does not read: {}", parsed.error()));
    }
    const json& document = *parsed;
    if (!document.is_object()) return unexpected("The window state is not a JSON object");
    WindowStates states;
    // Entries keep their labels as map keys, so a label that appears twice in the map ends up as
    // one state.
    for (const auto& [label, value] : document.items()) {
        // An entry that is not an object is skipped rather than failing the whole file.
        if (!value.is_object()) continue;
        WindowState state;
        read_member(value, "width", state.width);
        read_member(value, "height", state.height);
        read_member(value, "x", state.x);
        read_member(value, "y", state.y);
        read_member(value, "prev_x", state.prev_x);
        read_member(value, "prev_y", state.prev_y);
        read_member(value, "maximized", state.maximized);
        read_member(value, "visible", state.visible);
        read_member(value, "decorated", state.decorated);
        read_member(value, "fullscreen", state.fullscreen);
        // positioned is never stored as a member. It follows from x and y being present, which
        // mirrors the serialiser, which writes them only for a positioned state.
        state.positioned = value.contains("x") && value.contains("y");
        states.emplace(label, state);
    }
    return states;
}

std::string serialize_window_states(const WindowStates& states) {
    json document = json::object();
    for (const auto& [label, state] : states) {
        json& entry = document[label];
        // Assignment replaces the whole entry, so members are written only from `state`.
        entry = {{"width", state.width}, {"height", state.height}};
        if (state.positioned) {
            entry["x"] = state.x;
            entry["y"] = state.y;
            entry["prev_x"] = state.prev_x;
            entry["prev_y"] = state.prev_y;
        }
        entry["maximized"] = state.maximized;
        entry["visible"] = state.visible;
        entry["decorated"] = state.decorated;
        entry["fullscreen"] = state.fullscreen;
    }
    return document.dump();
}

// The defaults fill every unflagged property of a window saved for the first time. The position
// flag also carries `positioned`, so an unknown position replaces a known one.
WindowState merge_window_state(const std::optional<WindowState>& previous,
                               const WindowState& current, std::uint32_t flags) {
    WindowState merged = previous.value_or(WindowState{});
    if (flags & window_state_flags::size) {
        merged.width = current.width;
        merged.height = current.height;
    }
    if (flags & window_state_flags::position) {
        merged.x = current.x;
        merged.y = current.y;
        merged.prev_x = current.prev_x;
        merged.prev_y = current.prev_y;
        merged.positioned = current.positioned;
    }
    if (flags & window_state_flags::maximized) merged.maximized = current.maximized;
    if (flags & window_state_flags::visible) merged.visible = current.visible;
    if (flags & window_state_flags::decorations) merged.decorated = current.decorated;
    if (flags & window_state_flags::fullscreen) merged.fullscreen = current.fullscreen;
    return merged;
}

WindowState follow_window_report(const WindowState& before, const WindowReport& now,
                                 bool positions_known) {
    WindowState state = before;
    state.visible = now.visible;
    state.decorated = now.decorated;
    state.fullscreen = now.fullscreen;
    // Full screen is a passing state (and not always saved): the window keeps its normal geometry
    // and returns to it, and to being maximised if it was.
    if (now.fullscreen) return state;
    // Leaving full screen brings back the maximised flag the window reports now.
    state.maximized = now.maximized;
    // Only a normal window updates its normal geometry. If a window at (100, 50) of 800x600 is
    // maximised at (0, 0) of 1920x1080, the state keeps 800x600 and prev (100, 50), while x and y
    // become (0, 0).
    if (!now.maximized) {
        state.width = now.width;
        state.height = now.height;
        if (positions_known) {
            state.prev_x = now.x;
            state.prev_y = now.y;
        }
    }
    // x and y follow the window even while it is maximised.
    if (positions_known) {
        state.x = now.x;
        state.y = now.y;
    }
    return state;
}

namespace {

// How far [start, start + length) overlaps [area_start, area_start + area_length).
std::int64_t overlap(std::int64_t start, std::int64_t length, std::int64_t area_start,
                     std::int64_t area_length) {
    return std::max<std::int64_t>(
        0, std::min(start + length, area_start + area_length) - std::max(start, area_start));
}

}  // namespace

RestorablePlacement restorable_placement(const WindowState& state,
                                         std::span<const MonitorArea> monitors, PixelSize smallest,
                                         PixelSize grip) {
    RestorablePlacement placement;
    // Width and height are checked against the widest and tallest monitor separately, which may be
    // two different monitors.
    std::int64_t widest = 0;
    std::int64_t tallest = 0;
    for (const auto& monitor : monitors) {
        widest = std::max(widest, monitor.width);
        tallest = std::max(tallest, monitor.height);
    }
    placement.size = state.width > 0 && state.height > 0 && state.width >= smallest.width &&
                     state.height >= smallest.height && state.width <= widest &&
                     state.height <= tallest;
    // A maximised window comes back where it was before it was maximised.
    const std::int64_t x = state.maximized ? state.prev_x : state.x;
    const std::int64_t y = state.maximized ? state.prev_y : state.y;
    // Without a usable size the window keeps its own, at most a whole monitor: its corner at
    // least must then be on a monitor.
    const std::int64_t width = placement.size ? state.width : 1;
    const std::int64_t height = placement.size ? state.height : 1;
    // The nearest monitor is the one with the largest overlap area. With no overlap, nearest stays
    // null and the position is not restored.
    const MonitorArea* nearest = nullptr;
    std::int64_t most = 0;
    for (const auto& m : monitors) {
        const std::int64_t shared =
            overlap(x, width, m.x, m.width) * overlap(y, height, m.y, m.height);
        if (shared > most) {
            most = shared;
            nearest = &m;
        }
    }
    // A state without a known position can still give a usable size.
    if (!nearest || !state.positioned) return placement;
    placement.position = true;
    placement.x = x;
    placement.y = y;
    // Enough of the top edge across, and the top edge itself high enough above the monitor's
    // bottom, to take hold of the title bar; never more than the window or the monitor has.
    const auto across = [&](const MonitorArea& m) {
        return std::min({static_cast<std::int64_t>(grip.width), width, m.width});
    };
    const auto below = [&](const MonitorArea& m) {
        return std::min(static_cast<std::int64_t>(grip.height), m.height);
    };
    // Held means that on some monitor, enough of the top edge is across it and the top edge lies
    // between the monitor's top and `below` above its bottom.
    const bool held = std::any_of(monitors.begin(), monitors.end(), [&](const MonitorArea& m) {
        return overlap(x, width, m.x, m.width) >= across(m) && y >= m.y &&
               y <= m.y + m.height - below(m);
    });
    if (held) return placement;
    const MonitorArea& m = *nearest;
    // Take a 1920x1080 monitor at (0, 0), grip 100x100, and a window at x 1900 with width 800.
    // Only 20 pixels overlap, so x is clamped to [-700, 1820] and gives 1820. A y of 500 lies
    // within [0, 980] and stays.
    placement.x = std::clamp(x, m.x + across(m) - width, m.x + m.width - across(m));
    placement.y = std::clamp(y, m.y, m.y + m.height - below(m));
    return placement;
}

Result<WindowStates> load_window_states(const std::filesystem::path& file) {
    QUOR_TRY(stored, read_stored_file(file, k_max_window_state_bytes));
    // A missing file means no state has been saved yet, not an error.
    switch (stored->state) {
        case StoredFile::State::missing:
            return WindowStates{};
        case StoredFile::State::too_large:
            return unexpected(fmt::format("larger than {} bytes", k_max_window_state_bytes));
        case StoredFile::State::read:
            break;
    }
    return parse_window_states(stored->text);
}

Result<void> store_window_states(const std::filesystem::path& file, const WindowStates& states) {
    std::error_code error;
    // The folder may not exist before the first save. create_directories succeeds without change
    // when it already exists.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return unexpected(
            fmt::format("Cannot create {}: {}", file.parent_path().string(), error.message()));
    // Written beside the file and renamed over it, so an interrupted save never leaves half a file.
    if (auto written = write_file_atomically(file, serialize_window_states(states)); !written) {
        return unexpected(fmt::format("Cannot write the window state: {}", written.error()));
    }
    return {};
}

}  // namespace quor::shell
