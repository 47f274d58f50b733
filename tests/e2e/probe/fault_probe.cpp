// A program that ends badly on purpose, for the harness's own test (tests/e2e/harness.test.mjs):
// the harness must fail a test whose program ended so. It writes "ready", waits for SIGTERM and
// then ends as its argument says:
//   run        with status 0
//   leak       with status 0, having dropped a block early on: a leak report at exit under ASan
//   undefined  overflowing a signed integer: a report under UBSan
//   exit N     with status N
//   abort      by SIGABRT
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// SIGTERM, held back from the start so that one sent right after "ready" waits for sigwait.
sigset_t term_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    return set;
}

// Out of line, so that the block's one pointer is gone once this returns.
[[gnu::noinline]] void drop_a_block() {
    auto* volatile block = static_cast<char*>(std::malloc(64));
    std::memset(block, 1, 64);
}

}  // namespace

int main(int argc, char** argv) {
    const sigset_t term = term_signal();
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const std::string mode = argc > 1 ? argv[1] : "run";
    if (mode == "leak") drop_a_block();
    std::printf("ready\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&term, &received);
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "abort") std::abort();
    if (mode == "undefined") {
        // Volatile, so that the compiler cannot see the overflow coming.
        volatile int value = 2147483647;
        value = value + 1;
        return value == 0 ? 1 : 0;
    }
    return 0;
}
