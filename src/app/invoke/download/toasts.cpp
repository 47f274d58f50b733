/*
 * Builds the quorToast page script with fmt and evaluates it in the window, logging a failed
 * evaluation. The finished-download notice first records the path in the state store's
 * LastDownload, when there is one, and passes "reveal_download" as the script's second argument.
 */
#include "app/invoke/download/toasts.hpp"

#include "app/invoke/download/last_download.hpp"
#include "app/invoke/download/messages.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

namespace quor::invoke {
namespace {

void evaluate_toast(shell::Window& window, const std::string& script) {
    if (auto evaluated = window.eval(script); !evaluated) {
        log_line("Failed to show toast: {}", evaluated.error());
    }
}

}  // namespace

void show_toast(shell::Window& window, std::string_view message) {
    // A message "Saved" yields the script quorToast("Saved"); with no escaping.
    evaluate_toast(window, fmt::format("quorToast(\"{}\");", message));
}

void show_download_finished_toast(shell::Window& window, const std::filesystem::path& path,
                                  const std::optional<std::string>& language) {
    // Recorded first, so a click on the notice finds the file.
    if (auto last = window.app().state().find<LastDownload>()) last->record(path);
    const auto message = download_message(DownloadMessage::SavedClickToShow, language);
    evaluate_toast(window, fmt::format("quorToast(\"{}\", \"reveal_download\");", message));
}

}  // namespace quor::invoke
