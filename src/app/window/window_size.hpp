#pragma once

// How big a window opens: the configured size counts in physical pixels of the primary monitor,
// fitted into its work area so a large configured window never hides under the task bar.

#include <cstdint>
#include <optional>

namespace quor {

// The primary monitor's work area (without task bars or panels) in physical pixels.
struct WorkArea {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;  // physical pixels per logical pixel
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// The work area's height keeps this many logical pixels free when the height is fitted.
inline constexpr double k_work_area_margin = 40.0;

// Inner size in logical pixels for a configured width and height. Without a monitor nothing is
// fitted at scale 1; a work area of no width, or one no higher than the margin, only scales.
LogicalSize fit_inner_size(double width, double height, const std::optional<WorkArea>& work_area);

}  // namespace quor
