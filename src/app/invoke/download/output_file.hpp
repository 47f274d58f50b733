#pragma once

// The file a download writes: created new under a free name (never an existing file), written
// without buffering of its own (chunks are already large), removed again when the download fails.

#include "util/result.hpp"

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace quor::invoke {

inline constexpr int k_max_create_attempts = 100;

class OutputFile {
  public:
    // Creates a new file at the free path for `output_path`. When another download or program
    // takes that name first, the next free name is tried, up to k_max_create_attempts times. The
    // error is the system's text, or "no free download filename".
    static Result<OutputFile> create_new(const std::filesystem::path& output_path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    const std::filesystem::path& path() const { return m_path; }

    // Writes the whole chunk; the error is the system's text.
    Result<void> write_all(std::span<const char> chunk);
    // Flushes and closes the file; the error is the system's text.
    Result<void> finish();
    // Closes the file and removes it; the error is the system's text of the removal.
    Result<void> discard();

  private:
    OutputFile(std::FILE* file, std::filesystem::path path)
        : m_file(file), m_path(std::move(path)) {}

    std::FILE* m_file;
    std::filesystem::path m_path;
};

}  // namespace quor::invoke
