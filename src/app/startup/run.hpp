#pragma once

// The start of the program: read the two embedded documents, create the application context,
// register the shell's plugins and the four hooks, build the shell and run its event loop.
//
// Threading: main thread; the event loop owns it until run returns.

#include "app/config/quor_config.hpp"
#include "app/config/shell_config.hpp"
#include "shell/builder.hpp"
#include "util/result.hpp"

#include <string>
#include <string_view>

namespace quor {

// The exit status when start-up stops before the shell is built.
inline constexpr int k_startup_stopped_status = 101;

// Both documents, read.
struct StartupDocuments {
    QuorConfig config;
    ShellConfig shell_config;
};

// Reads quor.json, then shell.conf.json, and checks that there is a window to show. The error is
// the text start-up stops with: "Failed to parse quor config: Error(...)", the shell
// configuration's reader error, or the empty window list.
Result<StartupDocuments> read_startup_documents(std::string_view quor_json,
                                                std::string_view shell_conf_json);

// The exit status when the shell cannot be built.
inline constexpr int k_build_failed_status = 1;

// Runs the application on the two document texts with the backend's builder and gives the
// process's exit status: the loop's own (0 for quit and the last window closed, 0 for a launch
// handed to the running instance), 1 when the shell cannot be built, 101 when start-up stops
// before (a document that does not read, no window, no application context).
int run(std::string_view quor_json, std::string_view shell_conf_json, shell::Builder& builder);

}  // namespace quor
