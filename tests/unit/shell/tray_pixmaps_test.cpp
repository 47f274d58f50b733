// A D-Bus tray host draws the pixmaps exactly as sent: a wrong byte order shows the wrong colours,
// a wrong size a blurred or missing icon.

#include "shell/tray_pixmaps.hpp"
#include "unit/case_name.hpp"
#include "util/embedded_resources.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace quor::shell {
namespace {

using Argb = std::array<std::uint8_t, 4>;

// Reads pixel (x, y) from a pixmap's row-major buffer at four bytes per pixel, in the stored
// order: alpha, red, green, blue.
Argb pixel(const TrayPixmap& pixmap, std::uint32_t x, std::uint32_t y) {
    const auto* p = pixmap.argb.data() + (std::size_t{y} * pixmap.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Builds an image whose every pixel has the same RGBA bytes, repeated width times height times.
Image filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return Image(width, height, std::move(pixels));
}

// Each pixmap's buffer must hold exactly width*height*4 bytes, so every size case checks the
// buffer as well as the size list.
std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes_of(
    const std::vector<TrayPixmap>& pixmaps) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const auto& pixmap : pixmaps) {
        EXPECT_EQ(pixmap.argb.size(), std::size_t{pixmap.width} * pixmap.height * 4);
        sizes.emplace_back(pixmap.width, pixmap.height);
    }
    return sizes;
}

struct SizeCase {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    // Makes gtest print a failing case by its name rather than dumping the struct's bytes.
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class TrayPixmapSizes : public testing::TestWithParam<SizeCase> {};

// The panel sizes run 16, 22, 24, 32, 48, 64, 128 and 256. Those below the image's size are
// offered, then the image's own size once, unless it exceeds 256. A wide image has its height
// scaled in proportion, so 64x32 gives 22x11. A 40x1 line keeps a height of 1 at every size
// instead of dropping to zero.
TEST_P(TrayPixmapSizes, OffersThePanelSizesUpToTheImagesOwn) {
    const auto& c = GetParam();
    EXPECT_EQ(sizes_of(tray_pixmaps(filled(c.width, c.height, {1, 2, 3, 255}))), c.sizes);
}

INSTANTIATE_TEST_SUITE_P(
    Images, TrayPixmapSizes,
    testing::Values(
        SizeCase{
            "ALargeSquareStopsAtTheLargestPanelSize",
            512,
            512,
            {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}},
        SizeCase{
            "AnImageOfAPanelSizeIsNotRepeated", 32, 32, {{16, 16}, {22, 22}, {24, 24}, {32, 32}}},
        SizeCase{"AnImageBetweenPanelSizesAlsoComesWhole",
                 40,
                 40,
                 {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {40, 40}}},
        SizeCase{"ATinyImageComesAsItIs", 8, 8, {{8, 8}}},
        SizeCase{"AWideImageKeepsItsProportion",
                 64,
                 32,
                 {{16, 8}, {22, 11}, {24, 12}, {32, 16}, {48, 24}, {64, 32}}},
        SizeCase{
            "AThinLineKeepsAtLeastOnePixel", 40, 1, {{16, 1}, {22, 1}, {24, 1}, {32, 1}, {40, 1}}}),
    test::CaseName());

// RGBA 10,20,30,255 comes out as ARGB 255,10,20,30. An image below the smallest panel size is
// offered only at its own size.
TEST(TrayPixmaps, CarryAlphaRedGreenBlueInThatOrder) {
    const Image image(2, 1, {10, 20, 30, 255, 40, 50, 60, 128});
    const auto pixmaps = tray_pixmaps(image);
    ASSERT_EQ(sizes_of(pixmaps), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1}}));
    EXPECT_EQ(pixel(pixmaps[0], 0, 0), (Argb{255, 10, 20, 30}));
    EXPECT_EQ(pixel(pixmaps[0], 1, 0), (Argb{128, 40, 50, 60}));
}

TEST(TrayPixmaps, ShrinkWithoutBleedingTheColourOfClearPixels) {
    // Left half opaque red, right half fully clear with a green that must not show.
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const std::array<std::uint8_t, 4> rgba =
                x < 32 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                       : std::array<std::uint8_t, 4>{0, 255, 0, 0};
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        }
    }
    const auto pixmaps = tray_pixmaps(Image(64, 64, std::move(pixels)));
    // The first pixmap is the smallest, 16 wide from 64, so each output pixel covers a 4x4 block.
    // The top-left block is entirely red, and the bottom-right block is entirely clear.
    const auto& small = pixmaps.front();
    ASSERT_EQ(small.width, 16u);
    EXPECT_EQ(pixel(small, 0, 0), (Argb{255, 255, 0, 0}));
    // A fully clear result is zero in every byte, colour included.
    EXPECT_EQ(pixel(small, 15, 15), (Argb{0, 0, 0, 0}));
    // Red opaque and clear green pixels taken in pairs: half covered, and still pure red.
    std::vector<std::uint8_t> stripes;
    for (std::uint32_t x = 0; x < 24; ++x) {
        const std::array<std::uint8_t, 4> rgba = x % 2 == 0
                                                     ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                                                     : std::array<std::uint8_t, 4>{0, 255, 0, 0};
        stripes.insert(stripes.end(), rgba.begin(), rgba.end());
    }
    // Going from 24 to 16 wide mixes opaque red with clear green in the first pixel. The result's
    // colour stays pure red, so the clear pixels' colour does not count, while its alpha comes out
    // at 128.
    const auto striped = tray_pixmaps(Image(24, 1, std::move(stripes)));
    ASSERT_EQ(striped.front().width, 16u);
    EXPECT_EQ(pixel(striped.front(), 0, 0), (Argb{128, 255, 0, 0}));
}

TEST(TrayPixmaps, ShrinkTheEmbeddedTrayIconToItsColours) {
    auto tray = decode_image(*embedded::resource("png/fennot_512.png"));
    ASSERT_TRUE(tray) << tray.error();
    const auto pixmaps = tray_pixmaps(*tray);
    // A blue disc: the corner stays clear and the blue near the left edge stays exact, at
    // every size.
    for (const auto& pixmap : pixmaps) {
        SCOPED_TRACE(pixmap.width);
        EXPECT_EQ(pixel(pixmap, 0, 0), (Argb{0, 0, 0, 0}));
        // A quarter of the way down from 0 to the centre line, at 3/32 of the width and
        // mid-height, lies inside the blue disc at every size. At width 16 that is x = 1.
        EXPECT_EQ(pixel(pixmap, pixmap.width * 3 / 32, pixmap.height / 2),
                  (Argb{255, 0x25, 0x63, 0xeb}));
    }
}

// A pixel buffer that does not match the image's size gives no pixmaps at all. Here a 4x4 image
// needs 64 bytes but holds 12. A zero-size image also gives none.
TEST(TrayPixmaps, AnImageWhosePixelsDoNotMatchItsSizeGivesNone) {
    EXPECT_TRUE(tray_pixmaps(Image(4, 4, std::vector<std::uint8_t>(12))).empty());
    EXPECT_TRUE(tray_pixmaps(Image(0, 0, std::vector<std::uint8_t>{})).empty());
}

}  // namespace
}  // namespace quor::shell
