#include "app/window/last_url_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "util/atomic_file.hpp"
#include "util/unicode.hpp"

namespace quor {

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
    while (text.size() <= k_max_last_url_bytes &&
           (count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    const bool failed = std::ferror(file) != 0;
    const int read_error = errno;
    std::fclose(file);
    if (failed) return unexpected(std::strerror(read_error));
    if (text.size() > k_max_last_url_bytes) return std::optional<std::string>();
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
