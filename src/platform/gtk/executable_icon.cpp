#include "platform/gtk/executable_icon.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "util/embedded_resources.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <nlohmann/json.hpp>

namespace quor::platform::gtk {

namespace {

constexpr int k_small_size = 16;

IconImage to_rgba(GdkPixbuf* source) {
    // Every pixbuf is brought to 8-bit RGBA first, so the copy below has one layout only.
    GObjectPtr<GdkPixbuf> pixbuf = gdk_pixbuf_get_has_alpha(source)
                                       ? GObjectPtr<GdkPixbuf>::retain(source)
                                       : GObjectPtr<GdkPixbuf>::adopt(
                                             gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0));
    IconImage image;
    image.width = gdk_pixbuf_get_width(pixbuf.get());
    image.height = gdk_pixbuf_get_height(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
    image.rgba.reserve(row_bytes * image.height);
    for (int row = 0; row < image.height; ++row) {
        const guchar* start = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        image.rgba.insert(image.rgba.end(), start, start + row_bytes);
    }
    return image;
}

}  // namespace

Result<AppIcon> decode_app_icon(std::string_view bytes) {
    GObjectPtr<GdkPixbufLoader> loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GErrorHolder error;
    const bool written = gdk_pixbuf_loader_write(loader.get(),
                                                 reinterpret_cast<const guchar*>(bytes.data()),
                                                 bytes.size(), error.out());
    GErrorHolder close_error;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
    if (!written || !closed) {
        return unexpected(error ? error.error_text() : close_error.error_text());
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) {
        return unexpected("The icon holds no image");
    }
    AppIcon icon{to_rgba(pixbuf), std::nullopt};
    if (icon.large.width > k_small_size || icon.large.height > k_small_size) {
        GObjectPtr<GdkPixbuf> small = GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(pixbuf, k_small_size, k_small_size, GDK_INTERP_HYPER));
        if (small) icon.small = to_rgba(small.get());
    }
    return icon;
}

std::optional<std::string> bundle_icon_path(std::string_view shell_conf_json) {
    auto document = nlohmann::json::parse(shell_conf_json, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    auto bundle = document.find("bundle");
    if (bundle == document.end() || !bundle->is_object()) return std::nullopt;
    auto icons = bundle->find("icon");
    if (icons == bundle->end() || !icons->is_array() || icons->empty() ||
        !icons->front().is_string()) {
        return std::nullopt;
    }
    return icons->front().get<std::string>();
}

Result<std::filesystem::path> ExecutableIcon::executable_path() const {
    return running_executable_path();
}

Result<AppIcon> ExecutableIcon::load() const {
    auto path = bundle_icon_path(embedded::shell_conf_json());
    if (!path) {
        return unexpected("The application names no icon");
    }
    auto bytes = embedded::resource(*path);
    if (!bytes) {
        return unexpected("The executable carries no icon " + *path);
    }
    return decode_app_icon(*bytes);
}

}  // namespace quor::platform::gtk
