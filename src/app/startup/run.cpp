#include "app/startup/run.hpp"

#include "util/json_reader.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace quor {

Result<StartupDocuments> read_startup_documents(std::string_view quor_json,
                                                std::string_view shell_conf_json) {
    auto config = load_quor_config(quor_json);
    if (!config) {
        return unexpected(fmt::format("Failed to parse quor config: {}",
                                      json::format_read_error(config.error())));
    }
    auto shell_config = load_shell_config(shell_conf_json);
    if (!shell_config) {
        return unexpected(
            fmt::format("Failed to parse the shell configuration: {}", shell_config.error()));
    }
    if (config->windows.empty()) {
        return unexpected("quor.json must define at least one window configuration");
    }
    return StartupDocuments{std::move(*config), std::move(*shell_config)};
}

int run(std::string_view quor_json, std::string_view shell_conf_json) {
    auto documents = read_startup_documents(quor_json, shell_conf_json);
    if (!documents) {
        std::string line = documents.error() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return k_startup_stopped_status;
    }
    // The application shell (plugins, hooks, the builder and its event loop) comes next; until
    // it is part of the build, start-up ends here like a shell that cannot be built.
    log_line("Fatal error while building the application: {}",
             "the application shell is not part of this build yet");
    return 1;
}

}  // namespace quor
