#include "shell/gtk/main_thread.hpp"

#include <utility>

namespace quor::shell::gtk {

MainThread::MainThread() {
    QUOR_MAIN_THREAD_ONLY();
}

MainThread::~MainThread() {
    close();
    std::lock_guard lock(m_mutex);
    // A drain still attached would run on an object that is gone.
    if (m_scheduled) {
        g_source_destroy(m_scheduled);
        g_source_unref(m_scheduled);
        m_scheduled = nullptr;
    }
}

Result<void> MainThread::post(std::function<void()> run, std::function<void()> abandon) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return unexpected(k_ended);
        m_queue.push_back(Posted{std::move(run), std::move(abandon)});
        if (m_scheduled) return {};
        // One idle source drains the whole queue, however much was posted meanwhile. Always a
        // source the loop dispatches: g_main_context_invoke would run the work at once on a
        // thread that could take the context, a worker while the loop does not turn.
        m_scheduled = g_idle_source_new();
        g_source_set_priority(m_scheduled, G_PRIORITY_DEFAULT);
        g_source_set_callback(m_scheduled, &MainThread::drain, this, nullptr);
        g_source_attach(m_scheduled, nullptr);
    }
    return {};
}

int MainThread::drain(void* data) {
    auto* self = static_cast<MainThread*>(data);
    std::deque<Posted> batch;
    {
        std::lock_guard lock(self->m_mutex);
        batch.swap(self->m_queue);
        g_source_unref(std::exchange(self->m_scheduled, nullptr));
    }
    for (auto& posted : batch) {
        posted.run();
    }
    return G_SOURCE_REMOVE;
}

void MainThread::close() {
    std::deque<Posted> abandoned;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        abandoned.swap(m_queue);
    }
    for (auto& posted : abandoned) {
        if (posted.abandon) posted.abandon();
    }
}

}  // namespace quor::shell::gtk
