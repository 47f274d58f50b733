#include "util/atomic_file.hpp"

#include "util/system_error.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace quor {

namespace {

// Unique per process and call, so two writers of one file never share a temporary file.
std::filesystem::path temporary_path_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += fmt::format(".{}.{}.tmp", ::getpid(), counter.fetch_add(1));
    return temporary;
}

Result<void> write_and_sync(const std::filesystem::path& path, std::string_view content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return unexpected(system_error_text(errno));
    bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size() &&
                   std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    int write_error = errno;
    bool closed = std::fclose(file) == 0;
    if (!written) return unexpected(system_error_text(write_error));
    if (!closed) return unexpected(system_error_text(errno));
    return {};
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path temporary = temporary_path_beside(path);
    if (auto written = write_and_sync(temporary, content); !written) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return unexpected(fmt::format("{}: {}", temporary.string(), written.error()));
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return unexpected(fmt::format("{}: {}", path.string(), error.message()));
    }
    return {};
}

}  // namespace quor
