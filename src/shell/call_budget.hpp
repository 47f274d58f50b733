#pragma once

// The bytes of command arguments that calls waiting for their reply may hold together. A call
// keeps its arguments in memory until it is answered, and a page can start calls much faster than
// slow commands answer them; the budget refuses what would go over it, so a page cannot make the
// application's memory grow with calls it keeps waiting.
//
// A call larger than the whole budget is refused, also when nothing is held: the transport asks
// before it reads the call's arguments, so such a call never costs their parsed form.
//
// Threading: every member may be called from any thread, and a share may be released on any.

#include "util/result.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace quor::shell {

class CallBudget {
    struct State;

  public:
    // The bytes one call holds until it is answered; given back when destroyed.
    class Share {
      public:
        Share() = default;
        Share(Share&&) noexcept = default;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share();

      private:
        friend class CallBudget;
        Share(std::shared_ptr<State> state, std::size_t bytes)
            : m_state(std::move(state)), m_bytes(bytes) {}
        void release();

        std::shared_ptr<State> m_state;
        std::size_t m_bytes = 0;
    };

    explicit CallBudget(std::size_t max_bytes);

    // A share of `bytes` for the call named `command`, or the text its page is refused with.
    Result<Share> take(std::size_t bytes, const std::string& command);
    std::size_t held() const;
    std::size_t max_bytes() const { return m_max_bytes; }

  private:
    struct State {
        std::mutex mutex;
        std::size_t held = 0;
    };

    std::size_t m_max_bytes;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace quor::shell
