#pragma once

// The two builder hooks of the window layer: first show when a page has loaded, and the main
// window's close request (save the last address, hide instead of closing).
//
// Threading: main thread, called by the shell's event loop.

#include <memory>

#include "app/window/visibility_state.hpp"
#include "shell/events.hpp"
#include "shell/window.hpp"

namespace quor {

struct PageLoadHookState {
    std::shared_ptr<WindowVisibilityState> visibility;
    bool start_hidden = false;
    bool restore_last_url = false;  // should_restore_last_url of the first window
};

struct WindowEventHookState {
    std::shared_ptr<WindowVisibilityState> visibility;
    bool restore_last_url = false;  // should_restore_last_url of the first window
    bool hide_on_close = false;
};

void handle_page_load(const PageLoadHookState& state, shell::Window& webview,
                      const shell::PageLoadPayload& payload);

void handle_window_event(const WindowEventHookState& state, shell::Window& window,
                         shell::WindowEvent& event);

}  // namespace quor
