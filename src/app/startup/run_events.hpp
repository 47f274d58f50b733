#pragma once

// The two callbacks run hands to the shell for the application's lifetime: a later launch handed
// over by the single-instance plugin, and the run events of the loop (only its exit matters).
//
// Threading: main thread, called by the shell's event loop.

#include <memory>
#include <string>
#include <vector>

#include "app/window/visibility_state.hpp"
#include "shell/app.hpp"
#include "shell/events.hpp"

namespace quor {

struct SecondInstanceState {
    std::shared_ptr<WindowVisibilityState> visibility;
    bool multi_window = false;
};

// Arguments and working directory of the later launch are not used: it only brings the
// application forward (or, with multi_window, opens a further window).
void handle_second_instance(const SecondInstanceState& state, shell::App& app,
                            const std::vector<std::string>& args, const std::string& cwd);

// On the exit event, with the restore flag, saves the main window's URL. No event is prevented.
void handle_run_event(bool restore_last_url, shell::App& app, const shell::RunEvent& event);

}  // namespace quor
