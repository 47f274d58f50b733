/*
 * Short tasks and dedicated tasks wait in two deques, and timers wait in a map keyed by due time
 * and a sequence number, all under one mutex. The map's order is the firing order, and the
 * sequence number breaks ties between timers due at the same instant. Each pump takes one item
 * under the lock and runs it unlocked.
 */
#include "shell/fake/runtime.hpp"

namespace quor::shell::fake {

void Runtime::spawn(Task task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void Runtime::spawn_dedicated(Task task) {
    std::lock_guard lock(m_mutex);
    m_dedicated.push_back(std::move(task));
}

void Runtime::spawn_after(std::chrono::milliseconds delay, Task task) {
    std::lock_guard lock(m_mutex);
    // A negative delay makes the timer due now; it fires after any timer that is already due at or
    // before now.
    if (delay.count() < 0) delay = {};
    m_timers.emplace(std::pair(m_now + delay, m_timer_sequence++), std::move(task));
}

Runtime::Clock::time_point Runtime::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

int Runtime::run_pending() {
    return drain(m_mutex, m_tasks);
}

int Runtime::run_dedicated() {
    return drain(m_mutex, m_dedicated);
}

int Runtime::drain(std::mutex& mutex, std::deque<Task>& queue) {
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex);
            // Tasks spawned while draining join the same queue and run in this call, so a task
            // that always respawns itself keeps this loop from returning.
            if (queue.empty()) return ran;
            task = std::move(queue.front());
            queue.pop_front();
        }
        // Run without the lock: tasks spawn more tasks and ask for the time.
        task();
        ++ran;
    }
}

int Runtime::advance(std::chrono::milliseconds duration) {
    // Tasks that are already pending run first, at the old time.
    int ran = run_pending();
    Clock::time_point target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + duration;
    }
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            auto first = m_timers.begin();
            // Example: at T with timers at T+5 and T+20, advance(10) moves the clock to T+5 and
            // runs that timer and what it spawns, then stops at T+20 because it is past T+10, and
            // leaves the clock at T+10. A timer set during this loop also fires here if it is due
            // by the target.
            if (first == m_timers.end() || first->first.first > target) break;
            m_now = first->first.first;
            task = std::move(first->second);
            m_timers.erase(first);
        }
        task();
        ++ran;
        ran += run_pending();
    }
    {
        std::lock_guard lock(m_mutex);
        m_now = target;
    }
    return ran + run_pending();
}

std::size_t Runtime::pending_tasks() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

std::size_t Runtime::pending_dedicated() const {
    std::lock_guard lock(m_mutex);
    return m_dedicated.size();
}

std::size_t Runtime::pending_timers() const {
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

}  // namespace quor::shell::fake
