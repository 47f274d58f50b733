#include "shell/image.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quor::shell {

namespace {

// Icons and tray images are small; this keeps a hostile header from asking for gigabytes.
constexpr std::uint32_t k_max_side = 8192;

constexpr std::string_view k_png_signature("\x89PNG\r\n\x1a\n", 8);

std::uint32_t read_u32_be(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint32_t read_u32_le(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           p[0];
}

std::uint16_t read_u16_le(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The bit depths PNG allows for each colour type.
bool valid_depth(int color_type, int depth) {
    switch (color_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; `data` holds height rows of 1 + stride bytes.
Result<void> unfilter(std::vector<std::uint8_t>& data, std::uint32_t height, std::size_t stride,
                      std::size_t pixel_bytes) {
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = data.data() + y * (stride + 1);
        const std::uint8_t filter = row[0];
        std::uint8_t* line = row + 1;
        const std::uint8_t* previous = y > 0 ? data.data() + (y - 1) * (stride + 1) + 1 : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int left = x >= pixel_bytes ? line[x - pixel_bytes] : 0;
            const int up = previous ? previous[x] : 0;
            const int up_left = previous && x >= pixel_bytes ? previous[x - pixel_bytes] : 0;
            int predicted;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    predicted = (left + up) / 2;
                    break;
                case 4:
                    predicted = paeth(left, up, up_left);
                    break;
                default:
                    return unexpected(
                        fmt::format("PNG row {} has the unknown filter {}", y, filter));
            }
            line[x] = static_cast<std::uint8_t>(line[x] + predicted);
        }
    }
    return {};
}

Result<Image> decode_png(std::string_view bytes) {
    if (!bytes.starts_with(k_png_signature)) return unexpected("not a PNG file");
    std::uint32_t width = 0, height = 0;
    int color_type = -1;
    int depth = 8;
    std::string compressed;
    std::string palette;
    std::string transparency;
    bool ended = false;
    for (std::size_t at = k_png_signature.size(); !ended;) {
        if (at + 12 > bytes.size()) return unexpected("PNG file ends inside a chunk");
        const std::uint32_t length = read_u32_be(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (length > bytes.size() - at - 12) return unexpected("PNG file ends inside a chunk");
        const std::string_view data = bytes.substr(at + 8, length);
        if (type == "IHDR") {
            if (length != 13) return unexpected("PNG header has the wrong size");
            width = read_u32_be(data, 0);
            height = read_u32_be(data, 4);
            depth = static_cast<unsigned char>(data[8]);
            color_type = static_cast<unsigned char>(data[9]);
            const int interlace = static_cast<unsigned char>(data[12]);
            if (width == 0 || height == 0 || width > k_max_side || height > k_max_side) {
                return unexpected(fmt::format("PNG size {}x{} is out of range", width, height));
            }
            if (interlace != 0) return unexpected("interlaced PNG files are not supported");
            if (!valid_depth(color_type, depth)) {
                return unexpected(fmt::format("PNG colour type {} with depth {} is not supported",
                                              color_type, depth));
            }
        } else if (type == "PLTE") {
            palette = data;
        } else if (type == "tRNS") {
            transparency = data;
        } else if (type == "IDAT") {
            compressed += data;
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (color_type < 0) return unexpected("PNG file has no header");
    if (color_type == 3 && palette.empty()) return unexpected("PNG file has no palette");

    static constexpr std::array<std::size_t, 7> channel_counts = {1, 0, 3, 1, 2, 0, 4};
    const std::size_t channels = channel_counts[color_type];
    const std::size_t bits_per_pixel = channels * static_cast<std::size_t>(depth);
    // Filters work on whole bytes: pixels of under a byte count as one.
    const std::size_t pixel_bytes = std::max<std::size_t>(1, bits_per_pixel / 8);
    const std::size_t stride = (std::size_t{width} * bits_per_pixel + 7) / 8;
    std::vector<std::uint8_t> raw(std::size_t{height} * (stride + 1));
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()),
                   compressed.size()) != Z_OK ||
        raw_size != raw.size()) {
        return unexpected("PNG image data is damaged");
    }
    if (auto filtered = unfilter(raw, height, stride, pixel_bytes); !filtered)
        return unexpected(filtered.error());

    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* line = raw.data() + y * (stride + 1) + 1;
        // Sample `channel` of pixel `x`: a palette index as it stands, anything else in 8 bits
        // (16-bit samples keep their high byte, smaller grey levels are spread over 0-255).
        const auto sample = [&](std::uint32_t x, std::size_t channel) -> std::uint8_t {
            const std::size_t index = std::size_t{x} * channels + channel;
            if (depth == 8) return line[index];
            if (depth == 16) return line[index * 2];
            const std::size_t bit = index * static_cast<std::size_t>(depth);
            const unsigned max = (1u << depth) - 1;
            const unsigned value = (line[bit / 8] >> (8 - depth - bit % 8)) & max;
            return static_cast<std::uint8_t>(color_type == 3 ? value : value * 255 / max);
        };
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* out = rgba.data() + (std::size_t{y} * width + x) * 4;
            switch (color_type) {
                case 0:
                    out[0] = out[1] = out[2] = sample(x, 0);
                    out[3] = 255;
                    break;
                case 4:
                    out[0] = out[1] = out[2] = sample(x, 0);
                    out[3] = sample(x, 1);
                    break;
                case 2:
                    for (std::size_t c = 0; c < 3; ++c) out[c] = sample(x, c);
                    out[3] = 255;
                    break;
                case 6:
                    for (std::size_t c = 0; c < 4; ++c) out[c] = sample(x, c);
                    break;
                case 3: {
                    const std::size_t index = sample(x, 0);
                    if (index * 3 + 2 >= palette.size())
                        return unexpected("PNG pixel outside its palette");
                    std::memcpy(out, palette.data() + index * 3, 3);
                    out[3] = index < transparency.size()
                                 ? static_cast<std::uint8_t>(transparency[index])
                                 : 255;
                    break;
                }
            }
        }
    }
    return Image(width, height, std::move(rgba));
}

Result<Image> decode_bitmap(std::string_view dib) {
    if (dib.size() < 40) return unexpected("ICO bitmap header is cut short");
    const std::uint32_t header = read_u32_le(dib, 0);
    const auto width = static_cast<std::int32_t>(read_u32_le(dib, 4));
    // The height counts the image and its mask.
    const auto doubled_height = static_cast<std::int32_t>(read_u32_le(dib, 8));
    const std::uint16_t bits = read_u16_le(dib, 14);
    const std::uint32_t compression = read_u32_le(dib, 16);
    if (bits != 32 || compression != 0) return unexpected("only 32-bit ICO bitmaps are supported");
    if (width <= 0 || doubled_height <= 0 || static_cast<std::uint32_t>(width) > k_max_side ||
        static_cast<std::uint32_t>(doubled_height / 2) > k_max_side) {
        return unexpected("ICO bitmap size is out of range");
    }
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(doubled_height / 2);
    if (header > dib.size() || dib.size() - header < std::size_t{w} * h * 4) {
        return unexpected("ICO bitmap is cut short");
    }
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Rows are stored bottom-up, pixels as blue, green, red, alpha.
        const auto* in = reinterpret_cast<const std::uint8_t*>(dib.data() + header +
                                                               std::size_t{h - 1 - y} * w * 4);
        std::uint8_t* out = rgba.data() + std::size_t{y} * w * 4;
        for (std::uint32_t x = 0; x < w; ++x) {
            out[x * 4 + 0] = in[x * 4 + 2];
            out[x * 4 + 1] = in[x * 4 + 1];
            out[x * 4 + 2] = in[x * 4 + 0];
            out[x * 4 + 3] = in[x * 4 + 3];
        }
    }
    return Image(w, h, std::move(rgba));
}

Result<Image> decode_ico(std::string_view bytes) {
    const std::uint16_t count = read_u16_le(bytes, 4);
    if (count == 0 || bytes.size() < 6 + std::size_t{count} * 16)
        return unexpected("ICO directory is cut short");
    std::size_t best = 0;
    unsigned best_side = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned side = static_cast<unsigned char>(bytes[6 + i * 16]);
        const unsigned actual = side == 0 ? 256 : side;  // 0 stands for 256
        if (actual > best_side) {
            best_side = actual;
            best = i;
        }
    }
    const std::size_t entry = 6 + best * 16;
    const std::uint32_t size = read_u32_le(bytes, entry + 8);
    const std::uint32_t offset = read_u32_le(bytes, entry + 12);
    if (offset > bytes.size() || size > bytes.size() - offset)
        return unexpected("ICO image lies outside the file");
    const auto payload = bytes.substr(offset, size);
    return payload.starts_with(k_png_signature) ? decode_png(payload) : decode_bitmap(payload);
}

}  // namespace

Result<Image> decode_image(std::string_view bytes) {
    if (bytes.starts_with(k_png_signature)) return decode_png(bytes);
    if (bytes.size() >= 6 && read_u16_le(bytes, 0) == 0 && read_u16_le(bytes, 2) == 1)
        return decode_ico(bytes);
    return unexpected("not a PNG or ICO image");
}

}  // namespace quor::shell
