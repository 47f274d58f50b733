#include "shell/gtk/runtime.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace quor::shell::gtk {

namespace {

// Short tasks only (long ones get threads of their own), so a few workers keep up with them.
constexpr int k_max_workers = 8;

std::mutex g_pool_mutex;

}  // namespace

Runtime::Runtime() = default;

Runtime::~Runtime() {
    // The owner has stopped this runtime and seen its tasks end; a worker may still be between
    // taking a queued task and dropping it, so its return is awaited.
    (void)stop(std::chrono::milliseconds(0));
    if (GThreadPool* pool = m_pool.exchange(nullptr)) {
        g_thread_pool_free(pool, TRUE, TRUE);
    }
}

bool Runtime::stop(std::chrono::milliseconds grace) {
    std::unique_lock lock(m_tasks_mutex);
    m_stopped = true;
    return m_tasks_done.wait_for(lock, grace, [this] { return m_running == 0; });
}

GThreadPool* Runtime::pool() {
    if (GThreadPool* pool = m_pool.load()) return pool;
    std::lock_guard lock(g_pool_mutex);
    if (GThreadPool* pool = m_pool.load()) return pool;
    platform::gtk::GErrorHolder error;
    GThreadPool* pool =
        g_thread_pool_new(&Runtime::run_task, this, k_max_workers, FALSE, error.out());
    if (!pool) {
        log_line("Failed to start the worker pool: {}", error.error_text());
        return nullptr;
    }
    m_pool.store(pool);
    return pool;
}

void Runtime::run_task(gpointer data, gpointer self) {
    std::unique_ptr<Task> task(static_cast<Task*>(data));
    static_cast<Runtime*>(self)->run(*task);
}

void Runtime::run(Task& task) {
    {
        std::lock_guard lock(m_tasks_mutex);
        if (m_stopped) return;
        ++m_running;
    }
    task();
    task_ended();
}

void Runtime::task_ended() {
    std::lock_guard lock(m_tasks_mutex);
    --m_running;
    m_tasks_done.notify_all();
}

void Runtime::spawn(Task task) {
    {
        std::lock_guard lock(m_tasks_mutex);
        if (m_stopped) return;
    }
    auto boxed = std::make_unique<Task>(std::move(task));
    GThreadPool* workers = pool();
    platform::gtk::GErrorHolder error;
    if (workers && g_thread_pool_push(workers, boxed.get(), error.out())) {
        static_cast<void>(boxed.release());  // the pool's now
        return;
    }
    // No worker can take it: a thread of its own keeps the promise that tasks never run on the
    // main thread.
    log_line("Failed to queue a task: {}", error ? error.error_text() : "no worker pool");
    start_thread(std::move(*boxed));
}

void Runtime::spawn_dedicated(Task task) {
    start_thread(std::move(task));
}

void Runtime::start_thread(Task task) {
    // Counted as running from here, under the lock stop() takes, so it never misses one.
    {
        std::lock_guard lock(m_tasks_mutex);
        if (m_stopped) return;
        ++m_running;
    }
    try {
        std::thread([this, task = std::move(task)] {
            task();
            task_ended();
        }).detach();
    } catch (const std::system_error& error) {
        // The task is dropped with what it holds; a command's reply then answers for itself.
        log_line("Failed to start a thread for a task: {}", error.what());
        task_ended();
    }
}

void Runtime::spawn_after(std::chrono::milliseconds delay, Task task) {
    struct Timer {
        Runtime* runtime;
        Task task;
    };
    auto* timer = new Timer{this, std::move(task)};
    const auto interval = static_cast<guint>(std::max<std::int64_t>(0, delay.count()));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, interval,
        [](gpointer data) -> gboolean {
            auto* due = static_cast<Timer*>(data);
            due->runtime->spawn(std::move(due->task));
            return G_SOURCE_REMOVE;
        },
        timer, [](gpointer data) { delete static_cast<Timer*>(data); });
}

}  // namespace quor::shell::gtk
