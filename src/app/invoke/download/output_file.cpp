#include "app/invoke/download/output_file.hpp"

#include "app/invoke/download/destination.hpp"
#include "util/system_error.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace quor::invoke {
namespace {}  // namespace

Result<OutputFile> OutputFile::create_new(const std::filesystem::path& output_path) {
    auto path = free_download_path(output_path);
    for (int attempt = 0; attempt < k_max_create_attempts; ++attempt) {
        // "x": create-new, refused when anything exists at the path (a link included).
        std::FILE* file = std::fopen(path.c_str(), "wbx");
        if (file != nullptr) {
            // Chunks arrive in large blocks; a stdio buffer would only copy them once more.
            std::setvbuf(file, nullptr, _IONBF, 0);
            return OutputFile(file, std::move(path));
        }
        const int error = errno;
        if (error != EEXIST) return unexpected(system_error_text(error));
        path = free_download_path(path);
    }
    return unexpected("no free download filename");
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)), m_path(std::move(other.m_path)) {}

OutputFile::~OutputFile() {
    if (m_file != nullptr) std::fclose(m_file);
}

Result<void> OutputFile::write_all(std::span<const char> chunk) {
    if (m_file == nullptr) return unexpected(system_error_text(EBADF));
    if (chunk.empty()) return {};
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
    const int flush_error = errno;
    const bool closed = std::fclose(std::exchange(m_file, nullptr)) == 0;
    if (!flushed) return unexpected(system_error_text(flush_error != 0 ? flush_error : EIO));
    if (!closed) return unexpected(system_error_text(errno != 0 ? errno : EIO));
    return {};
}

Result<void> OutputFile::discard() {
    if (m_file != nullptr) std::fclose(std::exchange(m_file, nullptr));
    std::error_code error;
    if (!std::filesystem::remove(m_path, error) && error) return unexpected(error.message());
    return {};
}

}  // namespace quor::invoke
