#pragma once

// A runtime for tests: tasks wait until the test pumps them, timers fire on a virtual clock that
// only the test moves. Everything runs on the thread that pumps, in a fixed order (tasks in the
// order they were spawned; timers by due time, then by the order they were set). Dedicated tasks
// wait in a queue of their own that only `run_dedicated` runs, so a test can hold any number of
// them back (a download whose server never answers) and see short tasks and timers go on.

#include "shell/runtime.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace quor::shell::fake {

class Runtime final : public shell::Runtime {
  public:
    void spawn(Task task) override;
    void spawn_dedicated(Task task) override;
    void spawn_after(std::chrono::milliseconds delay, Task task) override;
    Clock::time_point now() const override;

    // Runs queued tasks, including those they spawn, until none is left. Answers how many ran.
    int run_pending();
    // Moves the clock forward step by step through every due timer, running each timer's task and
    // whatever it spawns at its own instant, then pending tasks at the end. Answers tasks run.
    int advance(std::chrono::milliseconds duration);

    // Runs queued dedicated tasks, including those they queue, until none is left; short tasks they
    // spawn wait for run_pending. Answers how many ran.
    int run_dedicated();

    std::size_t pending_tasks() const;
    std::size_t pending_dedicated() const;
    std::size_t pending_timers() const;

  private:
    static int drain(std::mutex& mutex, std::deque<Task>& queue);

    mutable std::mutex m_mutex;
    Clock::time_point m_now{std::chrono::hours(1)};  // well clear of the clock's epoch
    std::deque<Task> m_tasks;
    std::deque<Task> m_dedicated;
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> m_timers;
    std::uint64_t m_timer_sequence = 0;
};

}  // namespace quor::shell::fake
