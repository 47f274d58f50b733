#include "app/window/window_size.hpp"

#include <algorithm>

namespace quor {

LogicalSize fit_inner_size(double width, double height, const std::optional<WorkArea>& work_area) {
    if (!work_area) return {width, height};
    const double scale = work_area->scale > 0 ? work_area->scale : 1.0;
    const double margin = k_work_area_margin * scale;
    const double area_width = work_area->width;
    const double area_height = work_area->height;
    if (work_area->width != 0 && area_height > margin) {
        width = std::min(width, area_width);
        height = std::min(height, area_height - margin);
    }
    return {width / scale, height / scale};
}

}  // namespace quor
