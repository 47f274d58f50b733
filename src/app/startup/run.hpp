#pragma once

// The start of the program: read the two embedded documents, then build and run the shell.

#include "app/config/quor_config.hpp"
#include "app/config/shell_config.hpp"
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

// Runs the application on the two document texts and gives the process's exit status. A
// document that does not read stops start-up with its message on standard error and status 101.
int run(std::string_view quor_json, std::string_view shell_conf_json);

}  // namespace quor
