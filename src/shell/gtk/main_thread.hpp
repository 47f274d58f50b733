#pragma once

// Carries work from any thread to the GTK main thread, and answers queries that need it.
//
// Threading: post() and query() may be called from any thread. Work runs on the main thread in the
// order it was posted. A query from a worker waits for the main thread's answer with no lock held;
// one from the main thread runs at once. Once the loop has ended, nothing more is accepted and
// work still queued is abandoned: its queries answer with an error instead of waiting forever.

#include "util/result.hpp"

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace quor::shell::gtk {

class MainThread {
  public:
    // Called on the thread that will run the GTK main loop.
    MainThread();
    ~MainThread();
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    bool is_current() const { return std::this_thread::get_id() == m_id; }

    // `run` on the main thread; `abandon` instead when the loop ends before it ran.
    Result<void> post(std::function<void()> run, std::function<void()> abandon = {});

    // Runs `work` on the main thread and answers its result.
    template <class T>
    Result<T> query(std::function<Result<T>()> work) {
        if (is_current()) return work();
        auto promise = std::make_shared<std::promise<Result<T>>>();
        auto answer = promise->get_future();
        auto posted = post([promise, work = std::move(work)] { promise->set_value(work()); },
                           [promise] { promise->set_value(unexpected(k_ended)); });
        if (!posted) return unexpected(posted.error());
        return answer.get();
    }

    // Stops accepting work and abandons what is queued (after the loop has ended).
    void close();

    static constexpr const char* k_ended = "The application's event loop has ended";

  private:
    struct Posted {
        std::function<void()> run;
        std::function<void()> abandon;
    };

    static int drain(void* self);

    std::thread::id m_id;
    std::mutex m_mutex;
    std::deque<Posted> m_queue;
    bool m_scheduled = false;
    bool m_closed = false;
};

}  // namespace quor::shell::gtk
