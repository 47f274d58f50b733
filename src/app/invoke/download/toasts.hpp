#pragma once

// Raising download notices in a window's page through the toast page script.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quor::shell {
class Window;
}

namespace quor::invoke {

// Evaluates `quorToast("<message>");` in the window's page, fire and forget. The message goes into
// the script as it is: only the fixed download texts (no quote, backslash or line break) are
// passed here. A window that cannot take the script is logged, nothing more.
void show_toast(shell::Window& window, std::string_view message);

// Records `path` as the last download (when the state store holds one), then raises the
// "saved, click to show" notice whose click runs `reveal_download`.
void show_download_finished_toast(shell::Window& window, const std::filesystem::path& path,
                                  const std::optional<std::string>& language);

}  // namespace quor::invoke
