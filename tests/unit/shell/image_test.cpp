// Icons reach windows and the tray as decoded pixels; a wrong decoder shows garbage or nothing.

#include "shell/image.hpp"
#include "util/embedded_resources.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace quor::shell {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

std::array<std::uint8_t, 4> pixel(const Image& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = image.rgba().data() + (std::size_t{y} * image.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(DecodeImage, DecodesTheEmbeddedApplicationAndTrayIcons) {
    auto app_icon = decode_image(*embedded::resource("png/tolvine_256.ico"));
    ASSERT_TRUE(app_icon) << app_icon.error();
    EXPECT_EQ(app_icon->width(), 256u);
    EXPECT_EQ(app_icon->rgba().size(), 262144u);
    EXPECT_EQ(pixel(*app_icon, 0, 0)[3], 0) << "the corner outside the rounded square is clear";
    EXPECT_EQ(pixel(*app_icon, 30, 128), (std::array<std::uint8_t, 4>{0x25, 0x63, 0xeb, 255}));

    auto tray = decode_image(*embedded::resource("png/fennot_512.png"));
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_EQ(tray->height(), 512u);
    EXPECT_EQ(tray->rgba().size(), 1048576u);
    EXPECT_EQ(pixel(*tray, 256, 40), (std::array<std::uint8_t, 4>{0x25, 0x63, 0xeb, 255}));
}

// A 2x2 ICO holding a 32-bit bitmap: rows bottom-up, pixels blue-green-red-alpha.
std::string bitmap_ico() {
    std::string ico("\0\0\1\0\1\0", 6);
    const std::uint8_t entry[16] = {2, 2, 0, 0, 1, 0, 32, 0, 40 + 16 + 8, 0, 0, 0, 22, 0, 0, 0};
    ico.append(reinterpret_cast<const char*>(entry), 16);
    std::uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0};
    ico.append(reinterpret_cast<const char*>(header), 40);
    const std::uint8_t pixels[16] = {
        255, 0,  0,   255, /* bottom-left: blue */ 0,
        255, 0,  128,  // bottom-right: green, half alpha
        0,   0,  255, 255, /* top-left: red */ 10,
        20,  30, 0,  // top-right
    };
    ico.append(reinterpret_cast<const char*>(pixels), 16);
    ico.append(8, '\0');  // the AND mask
    return ico;
}

TEST(DecodeImage, ReadsAnIcoBitmapTopDownAsRgba) {
    auto image = decode_image(bitmap_ico());
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(pixel(*image, 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*image, 1, 0), (std::array<std::uint8_t, 4>{30, 20, 10, 0}));
    EXPECT_EQ(pixel(*image, 0, 1), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*image, 1, 1), (std::array<std::uint8_t, 4>{0, 255, 0, 128}));
}

// A 2x2 ICO holding a 1-bit bitmap with its two-colour table: the top row white, the bottom row
// black. `colours` is the header's count of colours (0: as many as the bit depth allows).
std::string palette_ico(std::uint32_t colours = 0) {
    std::string ico("\0\0\1\0\1\0", 6);
    const std::uint8_t entry[16] = {2, 2, 2, 0, 1, 0, 1, 0, 40 + 8 + 8 + 8, 0, 0, 0, 22, 0, 0, 0};
    ico.append(reinterpret_cast<const char*>(entry), 16);
    std::uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) header[32 + i] = static_cast<std::uint8_t>(colours >> (8 * i));
    ico.append(reinterpret_cast<const char*>(header), 40);
    ico.append("\0\0\0\0\xff\xff\xff\0", 8);  // black, white
    ico.append("\0\0\0\0\xc0\0\0\0", 8);      // rows bottom-up, 4 bytes each
    ico.append(8, '\0');                      // the AND mask
    return ico;
}

TEST(DecodeImage, ReadsAnIcoBitmapThroughItsColourTable) {
    for (const std::uint32_t colours : {0u, 2u}) {
        auto image = decode_image(palette_ico(colours));
        ASSERT_TRUE(image) << colours << " colours: " << image.error();
        EXPECT_EQ(pixel(*image, 0, 0), (Rgba{255, 255, 255, 255})) << colours << " colours";
        EXPECT_EQ(pixel(*image, 1, 1), (Rgba{0, 0, 0, 255})) << colours << " colours";
    }
}

// The count comes from the file: one far beyond the file's size is refused before the bitmap
// reader sets gigabytes aside for the table (fuzz/corpus/fuzz_image/regression-colour-table-*).
TEST(DecodeImage, RefusesAnIcoBitmapWhoseColourTableLiesOutsideIt) {
    for (const std::uint32_t colours : {7u, 0x5e5e5e5eu, 0xffffffffu}) {
        const auto image = decode_image(palette_ico(colours));
        ASSERT_FALSE(image) << colours << " colours";
        EXPECT_EQ(image.error(), "the ICO image's colour table lies outside it");
    }
}

// A PNG file of the given header values around `rows` (each row: its filter byte, then its data).
std::string png_file(std::uint32_t width, std::uint32_t height, int depth, int color_type,
                     const std::string& rows, const std::string& palette = "",
                     const std::string& transparency = "") {
    const auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return u32(static_cast<std::uint32_t>(data.size())) + body +
               u32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                    static_cast<uInt>(body.size()))));
    };
    std::vector<Bytef> compressed(compressBound(rows.size()));
    uLongf size = compressed.size();
    compress(compressed.data(), &size, reinterpret_cast<const Bytef*>(rows.data()), rows.size());
    std::string file("\x89PNG\r\n\x1a\n", 8);
    file += chunk(
        "IHDR", u32(width) + u32(height) +
                    std::string{static_cast<char>(depth), static_cast<char>(color_type), 0, 0, 0});
    if (!palette.empty()) file += chunk("PLTE", palette);
    if (!transparency.empty()) file += chunk("tRNS", transparency);
    file += chunk("IDAT", std::string(reinterpret_cast<const char*>(compressed.data()), size));
    return file + chunk("IEND", "");
}

// Small icons are often saved with fewer bits per pixel, or more; each must come out as RGBA.
TEST(DecodeImage, ReadsEveryBitDepthThatPngAllows) {
    const std::string red_blue("\xff\0\0\0\0\xff", 6);
    struct Case {
        const char* what;
        std::string file;
        std::vector<Rgba> row;
    };
    const Case cases[] = {
        // Sub filter on a 1-bit row: what lies to the left is the previous byte (0x80), so the
        // second byte reads 0xc0, and pixels 8 and 9 are both index 1.
        {"1-bit palette",
         png_file(10, 1, 1, 3, std::string("\x01\x80\x40", 3), red_blue),
         {{0, 0, 255, 255},
          {255, 0, 0, 255},
          {255, 0, 0, 255},
          {255, 0, 0, 255},
          {255, 0, 0, 255},
          {255, 0, 0, 255},
          {255, 0, 0, 255},
          {255, 0, 0, 255},
          {0, 0, 255, 255},
          {0, 0, 255, 255}}},
        {"2-bit grey",
         png_file(3, 1, 2, 0, std::string("\0\x1b", 2)),
         {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}}},
        {"4-bit palette with transparency",
         png_file(2, 1, 4, 3, std::string("\0\x10", 2), red_blue, "\x80"),
         {{0, 0, 255, 255}, {255, 0, 0, 128}}},
        {"16-bit colour",
         png_file(1, 1, 16, 2, std::string("\0\x12\x34\x56\x78\x9a\xbc", 7)),
         {{0x12, 0x56, 0x9a, 255}}},
        {"16-bit grey and alpha",
         png_file(1, 1, 16, 4, std::string("\0\x40\x00\xc0\x00", 5)),
         {{0x40, 0x40, 0x40, 0xc0}}},
        {"8-bit colour and alpha",
         png_file(1, 1, 8, 6, std::string("\0\x01\x02\x03\x04", 5)),
         {{1, 2, 3, 4}}},
    };
    for (const auto& c : cases) {
        auto image = decode_image(c.file);
        ASSERT_TRUE(image) << c.what << ": " << image.error();
        ASSERT_EQ(image->width(), c.row.size()) << c.what;
        for (std::uint32_t x = 0; x < c.row.size(); ++x)
            EXPECT_EQ(pixel(*image, x, 0), c.row[x]) << c.what << " x=" << x;
    }
}

TEST(DecodeImage, RefusesBitDepthsThatPngDoesNotAllow) {
    EXPECT_FALSE(
        decode_image(png_file(1, 1, 16, 3, std::string("\0\0\0", 3), std::string(3, '\0'))));
    EXPECT_FALSE(decode_image(png_file(1, 1, 4, 2, std::string("\0\0\0", 3))));
    EXPECT_FALSE(decode_image(png_file(1, 1, 3, 0, std::string("\0\0", 2))));
}

TEST(DecodeImage, RefusesWhatIsNoImageOrIsCutShort) {
    const std::string png(*embedded::resource("png/fennot_512.png"));
    const std::string ico = bitmap_ico();
    for (const auto& bytes :
         {std::string(), std::string("GIF89a"), png.substr(0, png.size() / 2), png.substr(0, 40),
          ico.substr(0, 30), ico.substr(0, ico.size() - 20)}) {
        EXPECT_FALSE(decode_image(bytes)) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace quor::shell
