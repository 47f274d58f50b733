/*
 * Keeps a map from id to abandon callback under one mutex. add hands out a move-only Ticket that
 * holds a weak pointer back to the list and its id, and the ticket's release or destruction erases
 * that entry. abandon_all marks the list as leaving, takes the whole map out and calls each
 * callback, and every later add is refused.
 */
#include "app/invoke/download/running_downloads.hpp"

#include <utility>

namespace quor::invoke {

RunningDownloads::Ticket::Ticket(Ticket&& other) noexcept
    : m_owner(std::move(other.m_owner)), m_id(std::exchange(other.m_id, 0)) {}

RunningDownloads::Ticket& RunningDownloads::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The entry this ticket held, if any, leaves the list before the other ticket's entry is
        // taken over.
        release();
        m_owner = std::move(other.m_owner);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

RunningDownloads::Ticket::~Ticket() {
    release();
}

void RunningDownloads::Ticket::release() {
    // Id 0 marks an empty or moved-from ticket, which is why ids from add start at 1.
    if (m_id == 0) return;
    // When the list itself is already gone there is nothing to remove from.
    if (auto owner = m_owner.lock()) owner->remove(m_id);
    m_id = 0;
}

std::optional<RunningDownloads::Ticket> RunningDownloads::add(Abandon abandon) {
    std::lock_guard lock(m_mutex);
    if (m_leaving) return std::nullopt;
    const std::uint64_t id = m_next_id++;
    m_running.emplace(id, std::move(abandon));
    return Ticket(weak_from_this(), id);
}

void RunningDownloads::abandon_all() {
    std::map<std::uint64_t, Abandon> running;
    {
        std::lock_guard lock(m_mutex);
        m_leaving = true;
        running.swap(m_running);
    }
    // Outside the lock: stopping a download may end it at once, and its ticket then comes back
    // here to leave the list.
    for (auto& [id, abandon] : running) {
        if (abandon) abandon();
    }
}

void RunningDownloads::remove(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_running.erase(id);
}

}  // namespace quor::invoke
