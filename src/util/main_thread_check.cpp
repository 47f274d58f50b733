#include "util/main_thread_check.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quor {

bool on_main_thread() {
    // The thread that started the process shares its id with the process.
    return gettid() == getpid();
}

void stop_unless_on_main_thread(const char* function) {
    if (on_main_thread()) return;
    std::fprintf(stderr, "[Quor] %s is for the main thread only and was called from another\n",
                 function);
    std::abort();
}

}  // namespace quor
