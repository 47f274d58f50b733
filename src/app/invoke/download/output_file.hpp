#pragma once

// The file a download writes: created new under a free name (never an existing file), written
// without buffering of its own (chunks are already large), removed again when the download fails.
// It is made and removed through the download folder's descriptor, opened when the download
// starts, so that a folder renamed or swapped for a link meanwhile never turns a removal onto a
// file elsewhere.

#include "util/folder_handle.hpp"
#include "util/result.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace quor::invoke {

inline constexpr int k_max_create_attempts = 100;

class OutputFile {
  public:
    // Creates a new file in `folder` at the free path for `output_path` (a path in that folder).
    // When another download or program takes that name first, the next free name is tried, up to
    // k_max_create_attempts times. The error is the system's text, or "no free download filename".
    static Result<OutputFile> create_new(std::shared_ptr<const FolderHandle> folder,
                                         const std::filesystem::path& output_path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    const std::filesystem::path& path() const { return m_path; }
    const std::shared_ptr<const FolderHandle>& folder() const { return m_folder; }

    // Writes the whole chunk; the error is the system's text.
    Result<void> write_all(std::span<const char> chunk);
    // Flushes and closes the file; the error is the system's text.
    Result<void> finish();
    // Closes the file and removes it from its folder; the error is the system's text of the
    // removal.
    Result<void> discard();

  private:
    OutputFile(std::FILE* file, std::shared_ptr<const FolderHandle> folder,
               std::filesystem::path path)
        : m_file(file), m_folder(std::move(folder)), m_path(std::move(path)) {}

    std::FILE* m_file;
    std::shared_ptr<const FolderHandle> m_folder;
    std::filesystem::path m_path;
};

}  // namespace quor::invoke
