#pragma once

// A decoded picture handed to the shell: window icons, the tray image.

#include "util/result.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quor::shell {

// Straight RGBA, 4 bytes a pixel, rows from top to bottom. The pixels are shared, never copied
// when an Image is passed around.
class Image {
  public:
    Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
        : m_width(width),
          m_height(height),
          m_storage(std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba))),
          m_rgba(*m_storage) {}
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::span<const std::uint8_t> rgba() const { return m_rgba; }

  private:
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::shared_ptr<const std::vector<std::uint8_t>> m_storage;
    std::span<const std::uint8_t> m_rgba;
};

// Icons and tray images are small; a larger side is refused before its pixels are read, so a
// hostile header cannot ask for gigabytes.
inline constexpr int k_max_image_side = 8192;

// Decodes an image file (PNG, ICO and the other formats GdkPixbuf reads; an ICO file gives its
// largest image). Anything else, or a file cut short, is an error that says what is wrong.
Result<Image> decode_image(std::string_view bytes);

// The image of an ICO file whose larger side is `side` pixels; an error when the file is no ICO
// file or holds no such image.
Result<Image> decode_icon_of_side(std::string_view bytes, int side);

}  // namespace quor::shell
