#pragma once

// Carries work from any thread to the GTK main thread, and answers queries that need it.
//
// Threading: post() and query() may be called from any thread. Posted work runs from the main
// loop, on the main thread, in the order it was posted: also work posted on the main thread runs
// after its poster has returned, and work posted while the loop does not turn (before it starts,
// after it ends) waits for it. A query from a worker waits for the main thread's answer with no
// lock held; one from the main thread runs at once. Once the loop has ended, nothing more is
// accepted and work still queued is abandoned: its queries answer with an error instead of
// waiting forever.

#include "util/main_thread_check.hpp"
#include "util/result.hpp"

#include <glib.h>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

namespace quor::shell::gtk {

// Why work carried to the main thread gave no value: the loop had ended before it ran (a caller
// on its way out may go on without it), or the work's own error.
struct MainThreadError {
    bool loop_ended = false;
    std::string message;
};

class MainThread {
  public:
    // Called on the thread that will run the GTK main loop.
    MainThread();
    ~MainThread();
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    // The one main thread of the process (util/main_thread_check.hpp), which runs the GTK loop.
    bool is_current() const { return on_main_thread(); }

    // `run` on the main thread; `abandon` instead when the loop ends before it ran.
    Result<void> post(std::function<void()> run, std::function<void()> abandon = {});

    // Runs `work` on the main thread and answers its result.
    template <class T>
    Result<T> query(std::function<Result<T>()> work) {
        auto answer = ask<T>(std::move(work));
        if (!answer) return unexpected(std::move(answer).error().message);
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(answer).value();
        }
    }

    // The same, for a caller that must tell an ended loop from the work's own error.
    template <class T>
    Result<T, MainThreadError> ask(std::function<Result<T>()> work) {
        const auto failed = [](Result<T> done) -> Result<T, MainThreadError> {
            if (!done) return Unexpected(MainThreadError{false, std::move(done).error()});
            if constexpr (std::is_void_v<T>) {
                return {};
            } else {
                return std::move(done).value();
            }
        };
        if (is_current()) return failed(work());
        auto promise = std::make_shared<std::promise<Result<T, MainThreadError>>>();
        auto answer = promise->get_future();
        auto posted =
            post([promise, failed, work = std::move(work)] { promise->set_value(failed(work())); },
                 [promise] {
                     promise->set_value(Unexpected(MainThreadError{true, k_ended}));
                 });
        if (!posted) return Unexpected(MainThreadError{true, k_ended});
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

    std::mutex m_mutex;
    std::deque<Posted> m_queue;
    // The idle source that drains the queue, while one is attached; it points at this object.
    GSource* m_scheduled = nullptr;
    bool m_closed = false;
};

}  // namespace quor::shell::gtk
