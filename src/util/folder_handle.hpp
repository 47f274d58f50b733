#pragma once

// A folder held open by its descriptor. Files made inside it through the handle stay in the folder
// that was opened, and are removed from that same folder later, even when its path has since been
// renamed or replaced by a link to somewhere else: a path looked up again at removal time could
// lead to a file this program never made.
//
// Threading: any thread; the descriptor is only read after construction.

#include "util/result.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace quor {

class FolderHandle {
  public:
    // Opens the folder at `path` (a link to a folder is followed now, once).
    static Result<std::shared_ptr<const FolderHandle>> open(const std::filesystem::path& path);

    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The path the folder was opened by, for messages and for whoever shows the file.
    const std::filesystem::path& path() const { return m_path; }

    // Creates the new file `name` in the folder for writing: refused with EEXIST when anything,
    // a link included, is there already. The answer is the open descriptor, or the errno value.
    Result<int, int> create_new_file(const std::string& name) const;

    // Removes the entry `name` from the folder (a link itself, never what it leads to). A missing
    // entry is no error; otherwise the error is the system's text.
    Result<void> remove(const std::string& name) const;

  private:
    FolderHandle(int descriptor, std::filesystem::path path)
        : m_descriptor(descriptor), m_path(std::move(path)) {}

    int m_descriptor;
    std::filesystem::path m_path;
};

}  // namespace quor
