/*
 * Turns embedded PNG or ICO bytes into a large RGBA icon and, unless that image is 16 pixels or
 * smaller on both sides, a 16 by 16 small icon. The small icon is the file's own 16-pixel image if
 * there is one, else the large image scaled down with GdkPixbuf. load finds the bytes among the
 * executable's embedded resources and fails with a message when no path was given or no such
 * resource exists.
 */
#include "shell/gtk/executable_icon.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "shell/image.hpp"
#include "util/embedded_resources.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quor::shell::gtk {

using platform::AppIcon;
using platform::IconImage;
using platform::gtk::GObjectPtr;

namespace {

constexpr int k_small_size = 16;

// Copies row by row because the rowstride may pad each row past width*4 bytes; the result is
// tightly packed, e.g. a 16-pixel row gives 64 bytes whatever the stride.
IconImage to_rgba(GdkPixbuf* source) {
    // Every pixbuf is brought to 8-bit RGBA first, so the copy below has one layout only.
    GObjectPtr<GdkPixbuf> pixbuf =
        gdk_pixbuf_get_has_alpha(source)
            ? GObjectPtr<GdkPixbuf>::retain(source)
            : GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0));
    IconImage image;
    image.width = gdk_pixbuf_get_width(pixbuf.get());
    image.height = gdk_pixbuf_get_height(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
    image.rgba.reserve(row_bytes * static_cast<std::size_t>(image.height));
    for (int row = 0; row < image.height; ++row) {
        const guchar* start = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        image.rgba.insert(image.rgba.end(), start, start + row_bytes);
    }
    return image;
}

IconImage to_icon(const shell::Image& image) {
    return {static_cast<int>(image.width()), static_cast<int>(image.height()),
            std::vector<std::uint8_t>(image.rgba().begin(), image.rgba().end())};
}

// The image scaled down to the small form, as the title bar would show it.
std::optional<IconImage> scaled_small(const shell::Image& large) {
    // Wraps the large image's pixels without copying and with no destroy function, so `large` must
    // outlive `source`; the scaled pixbuf below is a separate buffer.
    auto source = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        large.rgba().data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(large.width()),
        static_cast<int>(large.height()), static_cast<int>(large.width() * 4), nullptr, nullptr));
    if (!source) return std::nullopt;
    auto small = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(source.get(), k_small_size, k_small_size, GDK_INTERP_HYPER));
    if (!small) return std::nullopt;
    return to_rgba(small.get());
}

}  // namespace

Result<AppIcon> decode_app_icon(std::string_view bytes) {
    QUOR_TRY(large, shell::decode_image(bytes));
    AppIcon icon{to_icon(*large), std::nullopt};
    // E.g. a 16 by 12 image returns here with small left empty, while a 32 by 32 one goes on to
    // get a small form.
    if (icon.large.width <= k_small_size && icon.large.height <= k_small_size) return icon;
    // The small form is the file's own 16-pixel image, else the large one scaled down.
    if (auto small = shell::decode_icon_of_side(bytes, k_small_size)) {
        icon.small = to_icon(*small);
    } else {
        icon.small = scaled_small(*large);
    }
    return icon;
}

Result<std::filesystem::path> ExecutableIcon::executable_path() const {
    return platform::running_executable_path();
}

Result<AppIcon> ExecutableIcon::load() const {
    if (m_embedded_path.empty()) {
        return unexpected("The application names no icon");
    }
    auto bytes = embedded::resource(m_embedded_path);
    if (!bytes) {
        return unexpected("The executable carries no icon " + m_embedded_path);
    }
    return decode_app_icon(*bytes);
}

}  // namespace quor::shell::gtk
