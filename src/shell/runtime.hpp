#pragma once

// The asynchronous runtime: a pool of worker threads for tasks, timers, and the one clock that
// everything measuring time must use.
//
// Threading: every member may be called from any thread. Tasks run on worker threads (never on the
// main thread), so a task may block, e.g. on a window query. Timer callbacks run as tasks too.
// The GTK backend uses a thread pool and main-context timers on the real monotonic clock; the fake
// runs tasks only when the test pumps them and timers on a virtual clock the test advances.
// In the GTK backend, once the event loop has ended, tasks not yet started never run; a running one
// gets a moment to finish before the application is torn down, and otherwise ends with the process.

#include <chrono>
#include <functional>

namespace quor::shell {

class Runtime {
  public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    virtual ~Runtime() = default;

    // Starts `task` on a worker; not awaited, nothing comes back.
    virtual void spawn(Task task) = 0;
    // Starts `task` on a worker once `delay` has passed on this runtime's clock.
    virtual void spawn_after(std::chrono::milliseconds delay, Task task) = 0;
    // The monotonic instant of this runtime's clock.
    virtual Clock::time_point now() const = 0;
};

}  // namespace quor::shell
