#pragma once

// Replacing a small file so that readers see either the old content or the new, never a torn or
// empty file: the new content goes to a temporary file beside it, is flushed to disk, and then
// takes the file's name in one rename.

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace quor {

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace quor
