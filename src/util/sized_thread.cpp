/*
 * Runs one callable on a new POSIX thread with a chosen stack size and name, and blocks until it
 * has finished. The callable is handed to the thread by address through run_body, and the join
 * before returning keeps `body` alive for as long as the thread uses it.
 */
#include "util/sized_thread.hpp"

#include "util/system_error.hpp"

#include <pthread.h>

#include <cstring>

namespace quor {

namespace {

void* run_body(void* argument) {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
}

}  // namespace

Result<void> run_on_sized_thread(const std::string& name, std::size_t stack_size,
                                 std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, run_body, &body);
    pthread_attr_destroy(&attributes);
    // When creation fails, no thread exists, so `body` has not run and there is nothing to join.
    if (error != 0) return unexpected(system_error_text(error));
    pthread_setname_np(thread, name.c_str());
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace quor
