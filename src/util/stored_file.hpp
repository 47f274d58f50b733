#pragma once

// Reading a small file this program stored in an earlier run (the last URL, the window state).
// Whatever lies under the name now may have been put there by something else: a FIFO or a device
// would block the reader for ever, a directory or a huge file is no stored text. The file is
// opened without blocking, read only when it is a regular file, and never beyond a bound.

#include <cstddef>
#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace quor {

struct StoredFile {
    enum class State {
        missing,    // nothing under the name
        too_large,  // a regular file longer than the bound; nothing of it is kept
        read,       // `text` holds the whole file
    };
    State state = State::missing;
    std::string text;
};

// The file's whole content when it is a regular file of at most `max_bytes`. An entry that is not
// a regular file (following links), or one that cannot be opened or read, is an error whose text
// says why.
Result<StoredFile> read_stored_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace quor
