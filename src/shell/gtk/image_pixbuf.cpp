/*
 * Checks that an image's RGBA buffer holds exactly width*height*4 bytes (64 for 4 by 4) before
 * turning it into an 8-bit pixbuf with alpha.
 */
#include "shell/gtk/image_pixbuf.hpp"

#include <cstddef>

namespace quor::shell::gtk {

Result<platform::gtk::GObjectPtr<GdkPixbuf>> pixbuf_from_image(const Image& image) {
    if (image.width() == 0 || image.height() == 0 ||
        image.rgba().size() != static_cast<std::size_t>(image.width()) * image.height() * 4) {
        return unexpected("The icon's pixels do not match its size");
    }
    // g_bytes_new copies the pixels, and the pixbuf keeps its own reference to the bytes, so it
    // does not depend on the image's buffer.
    const platform::gtk::GBytesPtr bytes(g_bytes_new(image.rgba().data(), image.rgba().size()));
    auto pixbuf = platform::gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
        static_cast<int>(image.height()), static_cast<int>(image.width() * 4)));
    if (!pixbuf) return unexpected("The icon's image cannot be used");
    return pixbuf;
}

}  // namespace quor::shell::gtk
