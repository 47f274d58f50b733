#pragma once

// Replacing a small file so that readers see either the old content or the new, never a torn or
// empty file: the new content goes to a temporary file beside it, is flushed to disk, and then
// takes the file's name in one rename. The temporary file is always a new one (created
// exclusively, readable by the user alone), never an entry found under its name, and is removed
// again when the replacement fails. What lies under the file's own name is replaced, not followed.

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace quor {

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace quor
