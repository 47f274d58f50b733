#pragma once

// The asynchronous runtime on GLib: short tasks on a shared GThreadPool, each dedicated task on a
// thread started for it, timers on the main context that hand their task to the pool when they
// fire.
//
// Threading: see shell/runtime.hpp. Threads are made on demand, so an application that never
// spawns a task starts none.

#include "shell/runtime.hpp"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quor::shell::gtk {

class Runtime final : public shell::Runtime {
  public:
    Runtime();
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(Task task) override;
    void spawn_dedicated(Task task) override;
    void spawn_after(std::chrono::milliseconds delay, Task task) override;
    Clock::time_point now() const override { return Clock::now(); }

    // Called on the main thread once its loop has ended: tasks queued or spawned from now on are
    // dropped, and running ones get up to `grace` to finish. Answers whether none runs anymore;
    // only then may what the tasks use be torn down.
    bool stop(std::chrono::milliseconds grace);

  private:
    static void run_task(gpointer task, gpointer self);
    void run(Task& task);
    void task_ended();
    void start_thread(Task task);
    GThreadPool* pool();

    std::atomic<GThreadPool*> m_pool{nullptr};
    std::mutex m_tasks_mutex;
    std::condition_variable m_tasks_done;
    int m_running = 0;
    bool m_stopped = false;
};

}  // namespace quor::shell::gtk
