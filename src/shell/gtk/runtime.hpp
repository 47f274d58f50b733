#pragma once

// The asynchronous runtime on GLib: tasks on a shared GThreadPool, timers on the main context
// that hand their task to the pool when they fire.
//
// Threading: see shell/runtime.hpp. Threads are made on demand, so an application that never
// spawns a task starts none.

#include "shell/runtime.hpp"

#include <glib.h>

#include <atomic>

namespace quor::shell::gtk {

class Runtime final : public shell::Runtime {
public:
    Runtime();
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(Task task) override;
    void spawn_after(std::chrono::milliseconds delay, Task task) override;
    Clock::time_point now() const override { return Clock::now(); }

private:
    static void run_task(gpointer task, gpointer self);
    GThreadPool* pool();

    std::atomic<GThreadPool*> m_pool{nullptr};
};

}  // namespace quor::shell::gtk
