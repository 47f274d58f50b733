// Icons reach windows and the tray as decoded pixels; a wrong decoder shows garbage or nothing.

#include "shell/image.hpp"
#include "util/embedded_resources.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quor::shell {
namespace {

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
        255, 0, 0, 255, /* bottom-left: blue */ 0, 255, 0, 128,   // bottom-right: green, half alpha
        0, 0, 255, 255, /* top-left: red */     10, 20, 30, 0,    // top-right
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

TEST(DecodeImage, RefusesWhatIsNoImageOrIsCutShort) {
    const std::string png(*embedded::resource("png/fennot_512.png"));
    const std::string ico = bitmap_ico();
    for (const auto& bytes : {std::string(), std::string("GIF89a"), png.substr(0, png.size() / 2),
                              png.substr(0, 40), ico.substr(0, 30), ico.substr(0, ico.size() - 20)}) {
        EXPECT_FALSE(decode_image(bytes)) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace quor::shell
