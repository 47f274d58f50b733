#pragma once

// The user's presses on one window's page (a mouse button, a key, a touch), each of which lets the
// page open one thing of each kind outside itself for a few seconds: one pop-up window, one link
// in another program. Browsers let a page act "with the user's activation" for 5 seconds after a
// press, and sites rely on that: a sign-in pop-up opened after a fetch for its address, a library's
// timer. Within those seconds a page, or a frame inside it, could open dozens of windows or links
// from that one press; counted here, a press is spent by the first use of each kind, and a press
// older than the activation lets nothing through.
//
// Which document the press went to is the caller's to check (the engine reports each document's
// own activation): this only says whether the user pressed recently and the press is unspent.
//
// Threading: any thread.

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace quor::shell {

enum class GestureUse : std::size_t { pop_up, outside_link };

class UserGestures {
  public:
    using Clock = std::chrono::steady_clock;

    // How long a press lets the page act on it: the user activation of the engines.
    static constexpr std::chrono::seconds k_press_lasts{5};

    // A press of the user on the page at `at` (not a key held down and repeating).
    void note_press(Clock::time_point at) {
        std::lock_guard lock(m_mutex);
        m_last_press = at;
        m_press_count += 1;
    }

    // True when the user pressed within k_press_lasts before `now` and `use` has not been granted
    // since that press.
    bool available(GestureUse use, Clock::time_point now) const {
        std::lock_guard lock(m_mutex);
        return unspent(use, now);
    }

    // As available(); the press is then spent for `use`.
    bool take(GestureUse use, Clock::time_point now) {
        std::lock_guard lock(m_mutex);
        if (!unspent(use, now)) return false;
        m_granted[static_cast<std::size_t>(use)] = m_press_count;
        return true;
    }

  private:
    bool unspent(GestureUse use, Clock::time_point now) const {
        if (!m_last_press || now - *m_last_press > k_press_lasts) return false;
        return m_granted[static_cast<std::size_t>(use)] < m_press_count;
    }

    mutable std::mutex m_mutex;
    std::optional<Clock::time_point> m_last_press;
    unsigned long long m_press_count = 0;
    // The press count at the last grant of each use.
    std::array<unsigned long long, 2> m_granted{};
};

}  // namespace quor::shell
