#pragma once

// The tray image as a D-Bus tray host takes it: pixmaps of a few sizes (the host picks the one
// that fits its panel, so a 512-pixel icon is not sent whole), each ARGB32 in network byte order,
// i.e. the bytes alpha, red, green, blue for every pixel, rows from top to bottom. Nothing is
// written to disk.

#include "shell/image.hpp"

#include <cstdint>
#include <vector>

namespace quor::shell {

struct TrayPixmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> argb;  // width * height * 4 bytes
};

// The image at each panel size up to its own (never enlarged), smallest first, then at its own
// size when that lies below the largest panel size and is none of them. The longer side gets the
// size, the shorter side keeps the proportion. An image whose pixels do not match its size gives
// none.
std::vector<TrayPixmap> tray_pixmaps(const Image& image);

}  // namespace quor::shell
