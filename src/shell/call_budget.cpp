/*
 * Keeps a running total of the argument bytes held by calls awaiting a reply, and refuses any take
 * that would push it past the budget. take() tests the call against the whole budget without
 * locking, then against the held total under the shared state's mutex, and returns a Share
 * carrying that state and its bytes. A Share gives its bytes back when destroyed or assigned over;
 * since it holds the state by shared pointer, it may outlive the budget.
 */
#include "shell/call_budget.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace quor::shell {

namespace {

constexpr std::size_t k_mib = std::size_t{1024} * 1024;

}  // namespace

CallBudget::CallBudget(std::size_t max_bytes) : m_max_bytes(max_bytes) {}

Result<CallBudget::Share> CallBudget::take(std::size_t bytes, const std::string& command) {
    if (bytes > m_max_bytes) {
        return unexpected(fmt::format(
            "Command {} refused: its arguments ({:.1f} MiB) are over the {} MiB a call may hold",
            command, static_cast<double>(bytes) / k_mib, m_max_bytes / k_mib));
    }
    std::lock_guard lock(m_state->mutex);
    // The min keeps the subtraction from wrapping; with a 64 MiB budget and 60 MiB held, a 5 MiB
    // call finds only 4 MiB left and is refused.
    if (m_state->held > 0 && bytes > m_max_bytes - std::min(m_state->held, m_max_bytes)) {
        return unexpected(fmt::format(
            "Command {} refused: calls waiting for a reply already hold {:.1f} MiB of "
            "arguments, and this one ({:.1f} MiB) would go over {} MiB; call again once they "
            "are answered",
            command, static_cast<double>(m_state->held) / k_mib, static_cast<double>(bytes) / k_mib,
            m_max_bytes / k_mib));
    }
    m_state->held += bytes;
    return Share(m_state, bytes);
}

std::size_t CallBudget::held() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

CallBudget::Share& CallBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

CallBudget::Share::~Share() {
    release();
}

void CallBudget::Share::release() {
    if (!m_state) return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->held -= m_bytes;
    }
    m_bytes = 0;
    m_state.reset();
}

}  // namespace quor::shell
