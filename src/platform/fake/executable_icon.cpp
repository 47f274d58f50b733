/*
 * A test double that by default returns a fixed path and two solid icons, counting each load.
 */
#include "platform/fake/executable_icon.hpp"

namespace quor::platform::fake {

ExecutableIcon::ExecutableIcon()
    : m_path(std::filesystem::path("/usr/bin/quor")),
      m_icon(AppIcon{solid_image(32, 0x336699ff), solid_image(16, 0x336699ff)}) {}

Result<AppIcon> ExecutableIcon::load() const {
    // The counter is atomic, so loads from several threads are each counted; the same stored
    // result comes back every time.
    ++m_loads;
    return m_icon;
}

IconImage ExecutableIcon::solid_image(int size, std::uint32_t rgba) {
    IconImage image{size, size, {}};
    image.rgba.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int i = 0; i < size * size; ++i) {
        // Pushes the colour's bytes from the highest down. Example: 0x336699ff gives 0x33, 0x66,
        // 0x99, 0xff for each pixel.
        for (int shift : {24, 16, 8, 0}) {
            image.rgba.push_back(static_cast<std::uint8_t>(rgba >> shift));
        }
    }
    return image;
}

}  // namespace quor::platform::fake
