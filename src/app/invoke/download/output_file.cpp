/*
 * Creates the download's file through the folder handle with create-new semantics, retrying under
 * the next free name on EEXIST. It then wraps the descriptor in an unbuffered stdio stream. The
 * OutputFile owns that stream until finish or discard closes it; the destructor only closes it and
 * never removes the file.
 */
#include "app/invoke/download/output_file.hpp"

#include "app/invoke/download/destination.hpp"
#include "util/system_error.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quor::invoke {

Result<OutputFile> OutputFile::create_new(std::shared_ptr<const FolderHandle> folder,
                                          const std::filesystem::path& output_path) {
    // The first candidate comes from free_download_path.
    auto path = free_download_path(output_path);
    for (int attempt = 0; attempt < k_max_create_attempts; ++attempt) {
        // Create-new, refused when anything exists under the name (a link included).
        auto descriptor = folder->create_new_file(path.filename().string());
        if (descriptor) {
            std::FILE* file = fdopen(*descriptor, "wb");
            // The created file is closed and removed again, so no empty file stays behind.
            if (file == nullptr) {
                const int error = errno;
                ::close(*descriptor);
                (void)folder->remove(path.filename().string());
                return unexpected(system_error_text(error));
            }
            // Chunks arrive in large blocks; a stdio buffer would only copy them once more.
            std::setvbuf(file, nullptr, _IONBF, 0);
            return OutputFile(file, std::move(folder), std::move(path));
        }
        // Any error other than EEXIST ends the search at once.
        if (descriptor.error() != EEXIST) return unexpected(system_error_text(descriptor.error()));
        // The next candidate is derived from the name just found taken.
        path = free_download_path(path);
    }
    // Reached after k_max_create_attempts names were all taken.
    return unexpected("no free download filename");
}

// The moved-from object is left with a null file, so its destructor closes nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)),
      m_folder(std::move(other.m_folder)),
      m_path(std::move(other.m_path)) {}

OutputFile::~OutputFile() {
    if (m_file != nullptr) std::fclose(m_file);
}

Result<void> OutputFile::write_all(std::span<const char> chunk) {
    if (m_file == nullptr) return unexpected(system_error_text(EBADF));
    if (chunk.empty()) return {};
    // Cleared so that a short write with no errno set reports EIO.
    errno = 0;
    if (std::fwrite(chunk.data(), 1, chunk.size(), m_file) != chunk.size()) {
        return unexpected(system_error_text(errno != 0 ? errno : EIO));
    }
    return {};
}

Result<void> OutputFile::finish() {
    if (m_file == nullptr) return unexpected(system_error_text(EBADF));
    errno = 0;
    const bool flushed = std::fflush(m_file) == 0;
    // Saved before fclose can overwrite errno.
    const int flush_error = errno;
    // Closed even when the flush failed. m_file is null afterwards, so the destructor and a later
    // discard do not close it again.
    const bool closed = std::fclose(std::exchange(m_file, nullptr)) == 0;
    if (!flushed) return unexpected(system_error_text(flush_error != 0 ? flush_error : EIO));
    if (!closed) return unexpected(system_error_text(errno != 0 ? errno : EIO));
    return {};
}

Result<void> OutputFile::discard() {
    // Removal goes by filename through the folder handle, even when the file was already closed by
    // finish.
    if (m_file != nullptr) std::fclose(std::exchange(m_file, nullptr));
    return m_folder->remove(m_path.filename().string());
}

}  // namespace quor::invoke
