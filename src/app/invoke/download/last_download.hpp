#pragma once

// The last file `download_file` saved, for `reveal_download`. The set-up hook hands an empty one
// to the shell's state store; finished downloads replace it; nothing clears it.
//
// Threading: any thread; the lock is held only to copy or replace the path.

#include <filesystem>
#include <mutex>
#include <optional>

namespace quor::invoke {

class LastDownload {
  public:
    void record(std::filesystem::path path) {
        std::lock_guard lock(m_mutex);
        m_path = std::move(path);
    }
    std::optional<std::filesystem::path> path() const {
        std::lock_guard lock(m_mutex);
        return m_path;
    }

  private:
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_path;
};

}  // namespace quor::invoke
