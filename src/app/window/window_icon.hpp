#pragma once

// Windows carry the executable's own icon. The shell sets its default icon on each show; the
// executable's icons, extracted once per process, then replace it.
//
// Threading: any thread. The extraction runs exactly once even when two threads ask at once.

#include <mutex>
#include <optional>

#include "platform/executable_icon.hpp"
#include "shell/image.hpp"
#include "shell/window.hpp"

namespace quor {

// The executable's icons in the shell's image form.
struct AppIcon {
    shell::Image large;
    std::optional<shell::Image> small;
};

// Extracts the executable's icons; logs and answers nothing when it has none.
std::optional<AppIcon> load_app_icon(const platform::ExecutableIcon& source);

// A once-cell for the icons: filled by the first get(), never retried after a failed extraction.
class AppIconCell {
  public:
    const std::optional<AppIcon>& get(const platform::ExecutableIcon& source);

  private:
    std::once_flag m_once;
    std::optional<AppIcon> m_icon;
};

// The process's icons.
AppIconCell& app_icon();

// Sets the application's default icon on the window, then the executable's icon.
void reapply_window_icon(shell::Window& window, AppIconCell& icons = app_icon());

}  // namespace quor
