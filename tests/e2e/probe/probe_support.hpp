#pragma once

// What the probe programs share: the line protocol on standard output the e2e tests read, and
// running the built shell to its end.

#include "shell/builder.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace quor::probe {

// One line on standard output, flushed at once; lines of several threads never interleave.
inline void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Builds the shell and runs it, reporting "ready" once it runs and "exit STATUS" at its end.
inline int build_and_run(shell::Builder& builder, shell::Context context) {
    auto built = builder.build(std::move(context));
    if (!built) {
        say("build-failed " + built.error());
        return 1;
    }
    const int status = (*built)->run([](shell::App&, const shell::RunEvent& event) {
        if (event.kind == shell::RunEventKind::ready) say("ready");
    });
    say("exit " + std::to_string(status));
    return status;
}

}  // namespace quor::probe
