#pragma once

// The file that remembers the main window's last address: one absolute URL, no line break, in
// the application data folder.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quor {

inline constexpr std::string_view k_last_url_file_name = "last-url.txt";

// Web views refuse longer addresses, so a longer file never holds one worth opening; reading stops
// there, and a damaged file of any size costs no more memory at start-up.
inline constexpr std::size_t k_max_last_url_bytes = 2 * 1024 * 1024;

// The file's text; no text when the file does not exist or is longer than
// k_max_last_url_bytes; the error's text for any other failure, including an entry that is not a
// regular file (a FIFO is never waited on) and content that is not UTF-8.
Result<std::optional<std::string>> read_last_url_text(const std::filesystem::path& app_data_folder);

// Replaces the file's content with the address, creating the folder and its parents when missing.
// The old file survives a failure part-way: the new text is written beside it and renamed over it.
Result<void> write_last_url_text(const std::filesystem::path& app_data_folder,
                                 std::string_view url);

}  // namespace quor
