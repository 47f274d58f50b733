// Image decoding: icon files come from the configured tray path and the executable, and a broken
// or hostile one must fail cleanly. A decoded image must hold exactly its width times its height
// in RGBA pixels, within the side limit icons are held to.
#include "shell/image.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto image = quor::shell::decode_image(bytes);
    if (!image) return 0;
    const auto max_side = static_cast<std::uint32_t>(quor::shell::k_max_image_side);
    if (image->width() == 0 || image->height() == 0 || image->width() > max_side ||
        image->height() > max_side ||
        image->rgba().size() != std::size_t{image->width()} * image->height() * 4) {
        std::abort();
    }
    return 0;
}
