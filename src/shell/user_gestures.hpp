#pragma once

// The user's presses on the pages of one window and its pop-ups (a mouse button, a key, a touch),
// which let the pages open one thing of each kind outside themselves for a few seconds: one
// pop-up window, one link in another program, one download from a document the application
// does not trust by itself. Browsers let a page act "with the user's
// activation" for 5 seconds after a press, and sites rely on that: a sign-in pop-up opened after
// a fetch for its address, a library's timer. Within those seconds a page, or a frame inside it,
// could open dozens of windows or links from that one press; counted here, a grant of a use
// spends the presses behind it, and a press older than the activation lets nothing through.
//
// Which presses are behind a request is what the page had got when it made it: the page reports
// each press it gets (note_press_seen), in order with its requests, and a grant spends every
// press reported so far, as a browser's activation is used up. Presses the input counted but the
// page has not got yet stay for the requests that follow them: on a busy machine two quick
// clicks are both counted before the page asks for the first one's link, and each still gets
// its own, while a burst of requests from one click gets one.
//
// Which document the press went to is the caller's to check (the engine reports each document's
// own activation): this only says whether the user pressed recently and the press is unspent.
//
// Threading: any thread.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>

namespace quor::shell {

// One share of each press per use; downloads and others may add a use of their own.
enum class GestureUse : std::size_t { pop_up, outside_link, download, count };

class UserGestures {
  public:
    using Clock = std::chrono::steady_clock;

    // How long a press lets the page act on it: the user activation of the engines.
    static constexpr std::chrono::seconds k_press_lasts{5};
    // More presses than anyone makes within k_press_lasts; older ones are let go first.
    static constexpr std::size_t k_presses_kept = 64;

    // A press of the user on the page at `at` (not a key held down and repeating), counted as
    // the input arrives, before the page gets it.
    void note_press(Clock::time_point at) {
        std::lock_guard lock(m_mutex);
        while (!m_presses.empty() &&
               (m_presses.size() >= k_presses_kept || at - m_presses.front().at > k_press_lasts)) {
            m_presses.pop_front();
        }
        m_presses.push_back(Press{at, false, {}});
    }

    // The page got a press. It reports the one it got, not which one that is; the newest press
    // it has not reported stands for it, so a press the page never saw (a key the engine kept to
    // itself) costs no later press its grant and is forgotten with its time.
    void note_press_seen() {
        std::lock_guard lock(m_mutex);
        auto unseen = std::find_if(m_presses.rbegin(), m_presses.rend(),
                                   [](const Press& press) { return !press.seen; });
        if (unseen != m_presses.rend()) unseen->seen = true;
    }

    // True when a press within k_press_lasts before `now`, which the page has got, has not been
    // spent for `use`.
    bool available(GestureUse use, Clock::time_point now) const {
        std::lock_guard lock(m_mutex);
        return find_unspent(use, now) != m_presses.end();
    }

    // As available(); every press the page has got is then spent for `use`.
    bool take(GestureUse use, Clock::time_point now) {
        std::lock_guard lock(m_mutex);
        if (find_unspent(use, now) == m_presses.end()) return false;
        for (Press& press : m_presses) {
            if (press.seen) press.spent[static_cast<std::size_t>(use)] = true;
        }
        return true;
    }

  private:
    struct Press {
        Clock::time_point at;
        bool seen = false;
        std::array<bool, static_cast<std::size_t>(GestureUse::count)> spent{};
    };

    std::deque<Press>::const_iterator find_unspent(GestureUse use, Clock::time_point now) const {
        return std::find_if(m_presses.begin(), m_presses.end(), [&](const Press& press) {
            return press.seen && !press.spent[static_cast<std::size_t>(use)] && press.at <= now &&
                   now - press.at <= k_press_lasts;
        });
    }

    mutable std::mutex m_mutex;
    std::deque<Press> m_presses;  // oldest first
};

}  // namespace quor::shell
