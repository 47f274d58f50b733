#pragma once

// Running one piece of work on a thread of a chosen stack size and name, for work that needs more
// stack than the main thread can promise.

#include "util/result.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace quor {

// Runs `body` on a new thread with `stack_size` bytes of stack, named `name` (at most 15
// characters: the kernel's limit), and waits for it. An error when the thread cannot be started;
// `body` then has not run.
Result<void> run_on_sized_thread(const std::string& name, std::size_t stack_size,
                                 std::function<void()> body);

}  // namespace quor
