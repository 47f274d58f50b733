/*
 * Turns a configured size in physical pixels into a logical inner size, capped by the monitor's
 * work area.
 */
#include "app/window/window_size.hpp"

#include <algorithm>

namespace quor {

shell::LogicalSize fit_inner_size(double width, double height,
                                  const std::optional<shell::Monitor>& monitor) {
    if (!monitor) return {width, height};
    // Example: 2000x1500 on a 1920x1040 work area at scale 2 gives margin 80, then 1920x960
    // physical, returned as 960x480.
    const double scale = monitor->scale_factor > 0 ? monitor->scale_factor : 1.0;
    const double margin = k_work_area_margin * scale;
    const double area_width = monitor->work_area.width;
    const double area_height = monitor->work_area.height;
    if (area_width != 0 && area_height > margin) {
        width = std::min(width, area_width);
        height = std::min(height, area_height - margin);
    }
    return {width / scale, height / scale};
}

}  // namespace quor
