/*
 * Reads a file whole into memory, refusing anything that is not a regular file and anything larger
 * than a byte bound. A missing file is not an error: it yields a default StoredFile. Other open or
 * read failures become error text, a non-regular file is named by its kind, and an oversized file
 * yields the too_large state with no text. Descriptor closes the file on every return path.
 */
#include "util/stored_file.hpp"

#include "util/system_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace quor {

namespace {

std::string_view kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "something else";
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }

  private:
    int m_fd;
};

}  // namespace

Result<StoredFile> read_stored_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that never comes.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        // Only ENOENT is treated as "no file"; every other open failure, such as a permission
        // error, is returned as an error.
        if (errno == ENOENT) return StoredFile{};
        return unexpected(system_error_text(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return unexpected(system_error_text(errno));
    // The kind is checked on the open descriptor, so the file examined is the one that is read.
    if (!S_ISREG(status.st_mode)) {
        return unexpected("not a regular file but " + std::string(kind_of(status.st_mode)));
    }
    StoredFile stored{StoredFile::State::read, {}};
    // The size may change while the file is read: the bound counts the bytes actually read.
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            return unexpected(system_error_text(errno));
        }
        if (count == 0) break;
        // The bound is checked before appending, so the text never exceeds max_bytes. A file of
        // exactly max_bytes is accepted, and one byte more gives too_large.
        if (stored.text.size() + static_cast<std::size_t>(count) > max_bytes) {
            return StoredFile{StoredFile::State::too_large, {}};
        }
        stored.text.append(buffer, static_cast<std::size_t>(count));
    }
    return stored;
}

}  // namespace quor
