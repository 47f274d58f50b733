#include "shell/tray_pixmaps.hpp"

#include <algorithm>
#include <array>

namespace quor::shell {

namespace {

// Icon sizes that panels ask for, from a plain 16-pixel panel to a high-density one.
constexpr std::array<std::uint32_t, 8> k_panel_sizes{16, 22, 24, 32, 48, 64, 128, 256};

// Shrinks by averaging every source pixel into the target pixel it falls in. Colours are weighed
// by their alpha, so a transparent pixel's colour does not bleed into its neighbours.
TrayPixmap shrink(const Image& image, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t source_width = image.width();
    const std::uint32_t source_height = image.height();
    const auto rgba = image.rgba();
    struct Sum {
        std::uint64_t weighted[3] = {0, 0, 0};
        std::uint64_t alpha = 0;
        std::uint64_t count = 0;
    };
    std::vector<Sum> sums(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < source_height; ++y) {
        const std::uint32_t target_y =
            static_cast<std::uint32_t>(std::uint64_t{y} * height / source_height);
        for (std::uint32_t x = 0; x < source_width; ++x) {
            const std::uint32_t target_x =
                static_cast<std::uint32_t>(std::uint64_t{x} * width / source_width);
            const auto* pixel = rgba.data() + (std::size_t{y} * source_width + x) * 4;
            auto& sum = sums[std::size_t{target_y} * width + target_x];
            for (int channel = 0; channel < 3; ++channel) {
                sum.weighted[channel] += std::uint64_t{pixel[channel]} * pixel[3];
            }
            sum.alpha += pixel[3];
            ++sum.count;
        }
    }
    TrayPixmap pixmap{width, height, std::vector<std::uint8_t>(sums.size() * 4)};
    for (std::size_t index = 0; index < sums.size(); ++index) {
        const auto& sum = sums[index];
        auto* out = pixmap.argb.data() + index * 4;
        if (sum.count == 0 || sum.alpha == 0) continue;  // fully clear
        out[0] = static_cast<std::uint8_t>((sum.alpha + sum.count / 2) / sum.count);
        for (int channel = 0; channel < 3; ++channel) {
            out[1 + channel] =
                static_cast<std::uint8_t>((sum.weighted[channel] + sum.alpha / 2) / sum.alpha);
        }
    }
    return pixmap;
}

}  // namespace

std::vector<TrayPixmap> tray_pixmaps(const Image& image) {
    const std::uint32_t longer = std::max(image.width(), image.height());
    if (longer == 0 || image.rgba().size() != std::size_t{image.width()} * image.height() * 4) {
        return {};
    }
    std::vector<std::uint32_t> sizes;
    for (auto size : k_panel_sizes) {
        if (size <= longer) sizes.push_back(size);
    }
    // An image between two panel sizes also comes whole: the host may scale it more kindly.
    if (longer < k_panel_sizes.back() && (sizes.empty() || sizes.back() != longer)) {
        sizes.push_back(longer);
    }
    std::vector<TrayPixmap> pixmaps;
    for (auto size : sizes) {
        const auto scale = [&](std::uint32_t side) {
            return std::max<std::uint32_t>(
                1, static_cast<std::uint32_t>((std::uint64_t{side} * size + longer / 2) / longer));
        };
        pixmaps.push_back(shrink(image, scale(image.width()), scale(image.height())));
    }
    return pixmaps;
}

}  // namespace quor::shell
