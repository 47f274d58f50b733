#pragma once

// How big a window opens: the configured size counts in physical pixels of the primary monitor,
// fitted into its work area so a large configured window never hides under the task bar.

#include <optional>

#include "shell/app.hpp"

namespace quor {

// The work area's height keeps this many logical pixels free when the height is fitted.
inline constexpr double k_work_area_margin = 40.0;

// Inner size in logical pixels for a configured width and height. Without a monitor nothing is
// fitted at scale 1; a work area of no width, or one no higher than the margin, is only scaled.
shell::LogicalSize fit_inner_size(double width, double height,
                                  const std::optional<shell::Monitor>& monitor);

}  // namespace quor
