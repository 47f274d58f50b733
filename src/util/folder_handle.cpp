/*
 * Implements the descriptor-held folder: open() makes the one descriptor, create_new_file() and
 * remove() act relative to it through openat and unlinkat, and the destructor closes it once the
 * last shared owner lets go.
 */
#include "util/folder_handle.hpp"

#include "util/system_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace quor {

Result<std::shared_ptr<const FolderHandle>> FolderHandle::open(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return unexpected(system_error_text(errno));
    return std::shared_ptr<const FolderHandle>(new FolderHandle(descriptor, path));
}

FolderHandle::~FolderHandle() {
    ::close(m_descriptor);
}

Result<int, int> FolderHandle::create_new_file(const std::string& name) const {
    // O_EXCL together with O_NOFOLLOW refuses any existing entry, a link included; the descriptor
    // returned is the caller's to close.
    const int file = ::openat(m_descriptor, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) return Unexpected<int>(errno);
    return file;
}

Result<void> FolderHandle::remove(const std::string& name) const {
    if (::unlinkat(m_descriptor, name.c_str(), 0) != 0 && errno != ENOENT) {
        return unexpected(system_error_text(errno));
    }
    return {};
}

}  // namespace quor
