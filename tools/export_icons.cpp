// Writes the application's icon into an icon theme folder, as the desktop looks for it:
// <out>/<size>x<size>/apps/<name>.png at the usual sizes up to the icon's own.
//
//     quor-export-icons ICON OUT NAME
//
// ICON is read as the executable reads its bundle icon (PNG, or ICO, whose largest image is
// taken). A picture that is not square is centred on a transparent square, as themes expect square
// icons.

#include "shell/image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The sizes desktops ask the hicolor theme for; 48 is the one every desktop looks up.
constexpr int k_sizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

int fail(const std::string& message) {
    std::fprintf(stderr, "quor-export-icons: %s\n", message.c_str());
    return 1;
}

GdkPixbuf* square_of(GdkPixbuf* source, int side) {
    const int width = gdk_pixbuf_get_width(source);
    const int height = gdk_pixbuf_get_height(source);
    const double scale = static_cast<double>(side) / std::max(width, height);
    const int scaled_width = std::max(1, static_cast<int>(width * scale + 0.5));
    const int scaled_height = std::max(1, static_cast<int>(height * scale + 0.5));
    GdkPixbuf* square = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
    gdk_pixbuf_fill(square, 0);
    gdk_pixbuf_composite(source, square, (side - scaled_width) / 2, (side - scaled_height) / 2,
                         scaled_width, scaled_height, (side - scaled_width) / 2.0,
                         (side - scaled_height) / 2.0, scale, scale, GDK_INTERP_HYPER, 255);
    return square;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: quor-export-icons ICON OUT NAME");
    const std::filesystem::path out = argv[2];
    const std::string name = argv[3];
    std::ifstream file(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (!file && !file.eof()) return fail(std::string(argv[1]) + ": cannot be read");
    auto image = quor::shell::decode_image(bytes);
    if (!image) return fail(std::string(argv[1]) + ": " + image.error());
    // The pixels stay with `image` while the pixbuf is in use.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(
        image->rgba().data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image->width()),
        static_cast<int>(image->height()), static_cast<int>(image->width()) * 4, nullptr, nullptr);
    GError* error = nullptr;
    const int own = std::max(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
    int written = 0;
    for (int side : k_sizes) {
        // Scaling up only blurs: a size above the icon's own is left to the desktop.
        if (side > own) break;
        const auto folder = out / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        if (made) return fail(folder.string() + ": " + made.message());
        GdkPixbuf* square = square_of(icon, side);
        const auto file = folder / (name + ".png");
        const bool saved = gdk_pixbuf_save(square, file.c_str(), "png", &error, nullptr);
        g_object_unref(square);
        if (!saved) {
            const std::string why = error ? error->message : "not written";
            g_clear_error(&error);
            g_object_unref(icon);
            return fail(file.string() + ": " + why);
        }
        ++written;
    }
    g_object_unref(icon);
    if (written == 0) return fail("the icon is smaller than the smallest theme size");
    return 0;
}
