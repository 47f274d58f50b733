#pragma once

// The user's presses on one window's page (a mouse button, a key, a touch), each of which lets the
// page open one thing outside itself: one pop-up window, one link in another program, and one
// download from a document the application does not trust by itself. The
// engine lets a page act "with the user's activation" for seconds after a click, long enough for
// a page, or a frame inside it, to open dozens of windows or links from that one click; counted
// here, a press is spent by the first use of each kind.
//
// Threading: any thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quor::shell {

enum class GestureUse : std::size_t { pop_up, outside_link, download };

class UserGestures {
  public:
    // A press of the user on the page (not a key held down and repeating).
    void note_press() { m_presses.fetch_add(1); }

    // True when the user has pressed since `use` was last granted.
    bool available(GestureUse use) const {
        return m_granted[static_cast<std::size_t>(use)].load() < m_presses.load();
    }

    // True when the user has pressed since `use` was last granted; the press is spent for it.
    bool take(GestureUse use) {
        auto& granted = m_granted[static_cast<std::size_t>(use)];
        const std::uint64_t presses = m_presses.load();
        std::uint64_t last = granted.load();
        while (last < presses) {
            if (granted.compare_exchange_weak(last, presses)) return true;
        }
        return false;
    }

  private:
    std::atomic<std::uint64_t> m_presses{0};
    std::array<std::atomic<std::uint64_t>, 3> m_granted{};
};

}  // namespace quor::shell
