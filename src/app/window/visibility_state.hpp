#pragma once

// The one flag that decides whether the main window is still to be shown automatically. Created
// once by run with the flag false, shared (by shared_ptr) between the page-load, window-event and
// set-up hooks, the tray, the activation shortcut, the fallback show and the second-launch
// callback. Nothing sets it back to false.

#include <atomic>

namespace quor {

struct WindowVisibilityState {
    std::atomic<bool> visibility_settled{false};
};

}  // namespace quor
