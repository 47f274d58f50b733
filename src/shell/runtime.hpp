#pragma once

// The asynchronous runtime: a pool of worker threads for short tasks, threads of their own for
// tasks that may last for ever, timers, and the one clock that everything measuring time must use.
//
// Threading: every member may be called from any thread. Tasks run on worker threads (never on the
// main thread), so a task may block, e.g. on a window query. Timer callbacks run as tasks too.
// The pool is small and shared: a task given to `spawn` must end soon (it may wait on the main
// thread, never on a peer or a person). Anything that may last as long as something outside the
// program decides (a download from a server that keeps the connection open) goes to
// `spawn_dedicated`, so no number of such tasks delays a short one.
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

    // Starts `task` on a worker of the shared pool; not awaited, nothing comes back.
    virtual void spawn(Task task) = 0;
    // Starts `task` on a thread of its own, outside the pool; not awaited, nothing comes back.
    virtual void spawn_dedicated(Task task) = 0;
    // Starts `task` on a worker once `delay` has passed on this runtime's clock.
    virtual void spawn_after(std::chrono::milliseconds delay, Task task) = 0;
    // The monotonic instant of this runtime's clock.
    virtual Clock::time_point now() const = 0;
};

}  // namespace quor::shell
