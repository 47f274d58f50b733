#pragma once

// The downloads under way, both roads (`download_file` and the web view's own), each with the way
// to stop it and remove what it has written so far. The application's exit path abandons them
// all, so that quitting never leaves a truncated file that looks complete; only a crash or a kill
// the program cannot answer can still leave one. The set-up hook hands one to the shell's state
// store.
//
// Threading: any thread, but abandon_all() runs on the main thread, where the web view's downloads
// are stopped. The lock is held only while entries are added or removed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quor::invoke {

class RunningDownloads : public std::enable_shared_from_this<RunningDownloads> {
  public:
    // Stops one download and removes its partial files; runs at most once.
    using Abandon = std::function<void()>;

    // Holds a download's place in the list; the download leaves the list when its ticket goes.
    class Ticket {
      public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();
        // Leaves the list now: the download has ended, its file is whole or gone.
        void release();

      private:
        friend class RunningDownloads;
        Ticket(std::weak_ptr<RunningDownloads> owner, std::uint64_t id)
            : m_owner(std::move(owner)), m_id(id) {}
        std::weak_ptr<RunningDownloads> m_owner;
        std::uint64_t m_id = 0;
    };

    // Lists a download (the list must be held by a shared_ptr). Once the application is leaving no
    // download may start writing: then the answer is empty and the caller abandons its download
    // itself.
    std::optional<Ticket> add(Abandon abandon);

    // The exit path: abandons every listed download, and refuses every later one.
    void abandon_all();

  private:
    void remove(std::uint64_t id);

    std::mutex m_mutex;
    std::map<std::uint64_t, Abandon> m_running;
    std::uint64_t m_next_id = 1;
    bool m_leaving = false;
};

}  // namespace quor::invoke
