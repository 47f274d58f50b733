/*
 * Resolves the download folder from the configured download_dir in MultiWindowState, passing the
 * platform's download and home folders as lookups for resolve_download_dir_from.
 */
#include "app/invoke/download/destination.hpp"
#include "app/window/multi_window_state.hpp"
#include "shell/app.hpp"

namespace quor::invoke {

Result<std::filesystem::path> resolve_download_dir(shell::App& app) {
    const auto state = app.state().find<MultiWindowState>();
    // Without a MultiWindowState in the state store there is no configuration to read.
    if (!state) return unexpected("Missing app download configuration");
    const shell::PathResolver& paths = app.paths();
    return resolve_download_dir_from(
        state->quor_config.download_dir,
        UserFolders{[&] { return paths.download_dir(); }, [&] { return paths.home_dir(); }});
}

}  // namespace quor::invoke
