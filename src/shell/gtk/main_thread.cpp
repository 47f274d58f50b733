#include "shell/gtk/main_thread.hpp"

#include <glib.h>

namespace quor::shell::gtk {

MainThread::MainThread() {
    QUOR_MAIN_THREAD_ONLY();
}

MainThread::~MainThread() {
    close();
}

Result<void> MainThread::post(std::function<void()> run, std::function<void()> abandon) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return unexpected(k_ended);
        m_queue.push_back(Posted{std::move(run), std::move(abandon)});
        if (m_scheduled) return {};
        m_scheduled = true;
    }
    // One idle source drains the whole queue, however much was posted meanwhile.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &MainThread::drain, this, nullptr);
    return {};
}

int MainThread::drain(void* data) {
    auto* self = static_cast<MainThread*>(data);
    std::deque<Posted> batch;
    {
        std::lock_guard lock(self->m_mutex);
        batch.swap(self->m_queue);
        self->m_scheduled = false;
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
