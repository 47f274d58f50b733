/*
 * Turns the application's embedded icon into RGBA images. `load` finds the icon's path in the
 * embedded shell configuration, fetches those embedded bytes and hands them to `decode_app_icon`.
 * ICO files have their directory read by hand, so the largest image and a 16-pixel image can be
 * picked and decoded one at a time; any other bytes go whole to GdkPixbuf. Each chosen pixbuf is
 * copied out by `to_rgba`, and a small form is scaled down when the file offers no fitting one.
 */
#include "platform/gtk/executable_icon.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "util/embedded_resources.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <nlohmann/json.hpp>

namespace quor::platform::gtk {

namespace {

// The side of the small form: an ICO image of exactly this size is used as it is, and only a
// larger image is scaled down to it.
constexpr int k_small_size = 16;

// Copies a pixbuf out as tightly packed RGBA rows of width * 4 bytes each.
IconImage to_rgba(GdkPixbuf* source) {
    // Every pixbuf is brought to 8-bit RGBA first, so the copy below has one layout only.
    GObjectPtr<GdkPixbuf> pixbuf =
        gdk_pixbuf_get_has_alpha(source)
            ? GObjectPtr<GdkPixbuf>::retain(source)
            : GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0));
    IconImage image;
    image.width = gdk_pixbuf_get_width(pixbuf.get());
    image.height = gdk_pixbuf_get_height(pixbuf.get());
    // A row in the pixbuf may take more bytes than its pixels need, so rows are copied one at a
    // time, keeping only width * 4 bytes of each; a 10-pixel row gives 40 bytes whatever the
    // stride.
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

// Any image file GdkPixbuf reads.
Result<GObjectPtr<GdkPixbuf>> decode_with_pixbuf(std::string_view bytes) {
    GObjectPtr<GdkPixbufLoader> loader =
        GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GErrorHolder error;
    // The loader is closed whether or not the write succeeded; when either fails, the write's
    // error is reported if it has one, else the close's.
    const bool written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), error.out());
    GErrorHolder close_error;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
    if (!written || !closed) {
        return unexpected(error ? error.error_text() : close_error.error_text());
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) {
        return unexpected("The icon holds no image");
    }
    // The loader owns the pixbuf it hands out, so a reference of its own is taken before the
    // loader is released.
    return GObjectPtr<GdkPixbuf>::retain(pixbuf);
}

// One directory entry; `data` views the file's bytes, which must outlive it.
struct IcoEntry {
    int size = 0;  // the larger side; 0 in the file means 256
    std::string_view data;
};

// Reads `width` bytes at `at` as a little-endian number without bounds checks, so callers check
// sizes first; bytes 0x01 0x02 with width 2 give 0x0201, which is 513.
std::uint32_t read_le(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The images of an ICO file; nothing when the bytes are no ICO file or its directory is damaged.
std::optional<std::vector<IcoEntry>> ico_entries(std::string_view bytes) {
    // The 6-byte header must hold 0 and then 1 as its first two 16-bit fields; anything else is
    // left to GdkPixbuf as a plain image.
    if (bytes.size() < 6 || read_le(bytes, 0, 2) != 0 || read_le(bytes, 2, 2) != 1)
        return std::nullopt;
    const std::size_t count = read_le(bytes, 4, 2);
    // Each directory entry takes 16 bytes after the header, so 3 entries need at least 54 bytes.
    if (count == 0 || bytes.size() < 6 + count * 16) return std::nullopt;
    std::vector<IcoEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + i * 16;
        const int width = static_cast<unsigned char>(bytes[at]);
        const int height = static_cast<unsigned char>(bytes[at + 1]);
        const std::size_t length = read_le(bytes, at + 8, 4);
        const std::size_t offset = read_le(bytes, at + 12, 4);
        // The length is compared with what remains after the offset, so a huge offset plus length
        // cannot wrap around and pass.
        if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
        // A 0 side counts as 256: a 0 x 0 entry has size 256, a 48 x 32 entry size 48.
        entries.push_back({std::max(width == 0 ? 256 : width, height == 0 ? 256 : height),
                           bytes.substr(offset, length)});
    }
    return entries;
}

// One image of an ICO file. GdkPixbuf's ICO reader refuses the PNG-compressed images that large
// icons use, so those are read as the PNG files they are; bitmap images go back into a one-image
// ICO file for GdkPixbuf.
Result<GObjectPtr<GdkPixbuf>> decode_ico_entry(std::string_view ico, std::size_t index,
                                               const IcoEntry& entry) {
    constexpr std::string_view k_png_signature("\x89PNG\r\n\x1a\n", 8);
    if (entry.data.substr(0, k_png_signature.size()) == k_png_signature) {
        return decode_with_pixbuf(entry.data);
    }
    // The rebuilt file is the original header with its count set to 1, this entry's 16-byte record
    // with its data offset rewritten to 22, right after header and record, and then the image
    // data.
    std::string single(ico.substr(0, 6));
    single[4] = 1;
    single[5] = 0;
    std::string directory(ico.substr(6 + index * 16, 16));
    constexpr std::uint32_t k_data_offset = 6 + 16;
    for (int i = 0; i < 4; ++i)
        directory[12 + i] = static_cast<char>((k_data_offset >> (8 * i)) & 0xff);
    single += directory;
    single += entry.data;
    return decode_with_pixbuf(single);
}

// Returns an empty pointer when scaling fails, which callers check.
GObjectPtr<GdkPixbuf> scaled_small(GdkPixbuf* large) {
    return GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(large, k_small_size, k_small_size, GDK_INTERP_HYPER));
}

}  // namespace

Result<AppIcon> decode_app_icon(std::string_view bytes) {
    auto entries = ico_entries(bytes);
    if (!entries) {
        auto pixbuf = decode_with_pixbuf(bytes);
        if (!pixbuf) return unexpected(pixbuf.error());
        AppIcon icon{to_rgba(pixbuf->get()), std::nullopt};
        // No small form is made for an image that is already 16 x 16 or smaller.
        if (icon.large.width > k_small_size || icon.large.height > k_small_size) {
            if (auto small = scaled_small(pixbuf->get())) icon.small = to_rgba(small.get());
        }
        return icon;
    }
    // The large form is the largest image; the small form the file's own 16-pixel image, else the
    // large one scaled down, as the title bar would show it.
    std::size_t largest = 0;
    std::optional<std::size_t> small_index;
    // The strict comparison keeps the first of equally large images, while the small index ends at
    // the last 16-pixel one: sizes 16, 32, 256, 16 give largest 2 and small 3.
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if ((*entries)[i].size > (*entries)[largest].size) largest = i;
        if ((*entries)[i].size == k_small_size) small_index = i;
    }
    auto large = decode_ico_entry(bytes, largest, (*entries)[largest]);
    if (!large) return unexpected(large.error());
    AppIcon icon{to_rgba(large->get()), std::nullopt};
    // A 16-pixel image that is itself the largest gives no separate small form, and a small image
    // that fails to decode falls back to scaling below.
    if (small_index && *small_index != largest) {
        if (auto small = decode_ico_entry(bytes, *small_index, (*entries)[*small_index])) {
            icon.small = to_rgba(small->get());
        }
    }
    if (!icon.small && (icon.large.width > k_small_size || icon.large.height > k_small_size)) {
        if (auto small = scaled_small(large->get())) icon.small = to_rgba(small.get());
    }
    return icon;
}

std::optional<std::string> bundle_icon_path(std::string_view shell_conf_json) {
    // Parsed without exceptions: malformed text yields a discarded value, which fails the object
    // check.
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

// A missing icon name, missing embedded bytes or undecodable bytes each end in an error, in that
// order.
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
