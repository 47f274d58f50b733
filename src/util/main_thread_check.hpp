#pragma once

// A check for code that must run on the main thread (the GTK backend's widgets, web views and
// desktop services): called from elsewhere, it stops the program with the function's name, where a
// quiet race would corrupt toolkit state far from its cause. Checked builds only (debug and
// sanitizer builds define QUOR_CHECK_THREADS); elsewhere the check compiles to nothing.
//
// Threading: any thread. The main thread is the one the process started on, which runs the main
// loop in every program of this project.

namespace quor {

// True when the calling thread is the main thread.
bool on_main_thread();

// Stops the program, naming `function`, when called off the main thread.
void stop_unless_on_main_thread(const char* function);

// Whether this build checks (QUOR_MAIN_THREAD_ONLY does something).
#ifdef QUOR_CHECK_THREADS
inline constexpr bool k_threads_checked = true;
#else
inline constexpr bool k_threads_checked = false;
#endif

}  // namespace quor

// At the entry of a main-thread-only function.
#ifdef QUOR_CHECK_THREADS
#define QUOR_MAIN_THREAD_ONLY() ::quor::stop_unless_on_main_thread(__PRETTY_FUNCTION__)
#else
#define QUOR_MAIN_THREAD_ONLY() static_cast<void>(0)
#endif
