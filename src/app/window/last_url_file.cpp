/*
 * Reads and writes the last-URL file in the application data folder. Reading is bounded by
 * k_max_last_url_bytes and accepts only UTF-8 text. Writing creates the folder first and then
 * replaces the file atomically.
 */
#include "app/window/last_url_file.hpp"

#include <system_error>

#include "util/atomic_file.hpp"
#include "util/stored_file.hpp"
#include "util/unicode.hpp"

namespace quor {

Result<std::optional<std::string>> read_last_url_text(
    const std::filesystem::path& app_data_folder) {
    QUOR_TRY(stored,
             read_stored_file(app_data_folder / k_last_url_file_name, k_max_last_url_bytes));
    // Any outcome other than a completed read, such as a missing or an oversized file, gives
    // success with no text rather than an error.
    if (stored->state != StoredFile::State::read) return std::optional<std::string>();
    std::string text = std::move(stored->text);
    if (!is_valid_utf8(text)) return unexpected("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(text));
}

Result<void> write_last_url_text(const std::filesystem::path& app_data_folder,
                                 std::string_view url) {
    std::error_code error;
    // An existing folder is no error; only a real failure to create it stops the write.
    std::filesystem::create_directories(app_data_folder, error);
    if (error) return unexpected(error.message());
    return write_file_atomically(app_data_folder / k_last_url_file_name, url);
}

}  // namespace quor
