#include "app/window/last_url_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "util/atomic_file.hpp"

namespace quor {

namespace {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code_point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t k_smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < k_smallest[length] || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

Result<std::optional<std::string>> read_last_url_text(
    const std::filesystem::path& app_data_folder) {
    const std::filesystem::path path = app_data_folder / k_last_url_file_name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return std::optional<std::string>();
        return unexpected(std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    const int read_error = errno;
    std::fclose(file);
    if (failed) return unexpected(std::strerror(read_error));
    if (!is_valid_utf8(text)) return unexpected("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(text));
}

Result<void> write_last_url_text(const std::filesystem::path& app_data_folder,
                                 std::string_view url) {
    std::error_code error;
    std::filesystem::create_directories(app_data_folder, error);
    if (error) return unexpected(error.message());
    return write_file_atomically(app_data_folder / k_last_url_file_name, url);
}

}  // namespace quor
