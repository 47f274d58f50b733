#include "shell/image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quor::shell {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

constexpr std::string_view k_png_signature("\x89PNG\r\n\x1a\n", 8);
// The empty IEND chunk every PNG file ends with. GdkPixbuf's PNG reader hands out the rows it has
// when a file stops early, so a file cut short is told by its missing end.
constexpr std::string_view k_png_end("\0\0\0\0IEND\xae\x42\x60\x82", 12);

// Refuses an image whose header asks for more than an icon needs, before its pixels are read.
void refuse_large_images(GdkPixbufLoader* loader, int width, int height, gpointer) {
    if (width > k_max_image_side || height > k_max_image_side) {
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// Any image file GdkPixbuf reads, as 8-bit RGBA.
Result<Image> decode_with_pixbuf(std::string_view bytes) {
    if (bytes.empty()) return unexpected("the image file is empty");
    if (bytes.starts_with(k_png_signature) && !bytes.ends_with(k_png_end)) {
        return unexpected("the PNG file is cut short");
    }
    Owned<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuse_large_images), nullptr);
    GError* raw_error = nullptr;
    const bool read = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw_error);
    // Closing tells a complete image from one cut short; it must run even after a failed write.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), read ? &raw_error : nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    if (!read || !closed) {
        return unexpected(error ? std::string(error->message) : std::string("not an image"));
    }
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (decoded == nullptr || gdk_pixbuf_get_width(decoded) <= 0 ||
        gdk_pixbuf_get_height(decoded) <= 0) {
        return unexpected("the image has no pixels");
    }
    if (gdk_pixbuf_get_bits_per_sample(decoded) != 8 ||
        gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB) {
        return unexpected("the image's pixels are not 8-bit RGB");
    }
    // Always four channels: an image without alpha gains an opaque one.
    Owned<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
    const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(out.data() + std::size_t{y} * width * 4, pixels + y * stride,
                    std::size_t{width} * 4);
    }
    return Image(width, height, std::move(out));
}

std::uint32_t read_le(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct IcoEntry {
    std::size_t index = 0;
    int side = 0;  // the larger side; 0 in the file means 256
    std::string_view data;
};

bool is_ico(std::string_view bytes) {
    return bytes.size() >= 6 && read_le(bytes, 0, 2) == 0 && read_le(bytes, 2, 2) == 1;
}

// The images of an ICO file; an error when its directory is cut short or points outside it.
Result<std::vector<IcoEntry>> ico_entries(std::string_view bytes) {
    const std::size_t count = read_le(bytes, 4, 2);
    if (count == 0 || bytes.size() < 6 + count * 16) {
        return unexpected("the ICO directory is cut short");
    }
    std::vector<IcoEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + i * 16;
        const int width = static_cast<unsigned char>(bytes[at]);
        const int height = static_cast<unsigned char>(bytes[at + 1]);
        const std::size_t length = read_le(bytes, at + 8, 4);
        const std::size_t offset = read_le(bytes, at + 12, 4);
        if (offset > bytes.size() || length > bytes.size() - offset) {
            return unexpected("an ICO image lies outside the file");
        }
        entries.push_back({i, std::max(width == 0 ? 256 : width, height == 0 ? 256 : height),
                           bytes.substr(offset, length)});
    }
    return entries;
}

// A bitmap's header and colour table must lie inside its image. GdkPixbuf's ICO reader buffers
// the colour table before it reads a pixel, sized by the count in the header: a 1 KB file that
// claims 1.5 billion colours has it reserve and clear gigabytes (seconds of work, and the memory
// of a small machine) before it finds the file ends.
Result<void> check_colour_table(std::string_view bitmap) {
    constexpr std::size_t k_info_header_size = 40;
    if (bitmap.size() < k_info_header_size) return unexpected("the ICO image is cut short");
    const std::uint64_t header_size = read_le(bitmap, 0, 4);
    const std::uint32_t bits_per_pixel = read_le(bitmap, 14, 2);
    std::uint64_t colours = read_le(bitmap, 32, 4);
    if (colours == 0 && bits_per_pixel <= 8) colours = std::uint64_t{1} << bits_per_pixel;
    if (header_size + colours * 4 > bitmap.size()) {
        return unexpected("the ICO image's colour table lies outside it");
    }
    return {};
}

// One image of an ICO file. GdkPixbuf's ICO reader refuses the PNG-compressed images that large
// icons use, so those are read as the PNG files they are; bitmap images go back into a one-image
// ICO file for GdkPixbuf.
Result<Image> decode_ico_entry(std::string_view ico, const IcoEntry& entry) {
    if (entry.data.starts_with(k_png_signature)) return decode_with_pixbuf(entry.data);
    if (auto fits = check_colour_table(entry.data); !fits) return unexpected(fits.error());
    std::string single(ico.substr(0, 6));
    single[4] = 1;
    single[5] = 0;
    std::string directory(ico.substr(6 + entry.index * 16, 16));
    constexpr std::uint32_t k_data_offset = 6 + 16;
    for (std::size_t i = 0; i < 4; ++i)
        directory[12 + i] = static_cast<char>((k_data_offset >> (8 * i)) & 0xff);
    single += directory;
    single += entry.data;
    return decode_with_pixbuf(single);
}

}  // namespace

Result<Image> decode_image(std::string_view bytes) {
    if (!is_ico(bytes)) return decode_with_pixbuf(bytes);
    QUOR_TRY(entries, ico_entries(bytes));
    const auto largest =
        std::max_element(entries->begin(), entries->end(),
                         [](const auto& a, const auto& b) { return a.side < b.side; });
    return decode_ico_entry(bytes, *largest);
}

Result<Image> decode_icon_of_side(std::string_view bytes, int side) {
    if (!is_ico(bytes)) return unexpected("not an ICO file");
    QUOR_TRY(entries, ico_entries(bytes));
    for (const auto& entry : *entries) {
        if (entry.side == side) return decode_ico_entry(bytes, entry);
    }
    return unexpected("the ICO file has no image of that size");
}

}  // namespace quor::shell
