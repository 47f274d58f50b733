#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace quor {

namespace {

Result<void> write_all_and_sync(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return unexpected(std::strerror(errno));
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0) return unexpected(std::strerror(errno));
    return {};
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    // The temporary file is created new, under a name of its own: whatever lies beside the file
    // (left by an earlier run, or planted: a link would carry the write elsewhere, a FIFO would
    // block it for ever) is never opened.
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return unexpected(fmt::format("{}: {}", temporary, std::strerror(errno)));
    auto written = write_all_and_sync(fd, content);
    if (::close(fd) != 0 && written) written = unexpected(std::strerror(errno));
    std::error_code ignored;
    if (!written) {
        std::filesystem::remove(temporary, ignored);
        return unexpected(fmt::format("{}: {}", temporary, written.error()));
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, ignored);
        return unexpected(fmt::format("{}: {}", path.string(), error.message()));
    }
    return {};
}

}  // namespace quor
