#include "app/invoke/download/native_downloads.hpp"

#include "app/invoke/download/destination.hpp"
#include "app/invoke/download/messages.hpp"
#include "app/invoke/download/running_downloads.hpp"
#include "app/invoke/download/toasts.hpp"
#include "platform/webview.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "util/log.hpp"
#include "util/unicode.hpp"

#include <filesystem>

namespace quor::invoke {
namespace {

// The name the web view suggests: the last component of its proposed path, or "download" when
// that path has none.
std::string proposed_name(const std::filesystem::path& path) {
    auto name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

// The destination of one download, reserved until the web view has created its file, or the text
// of why there is none.
Result<ReservedDownloadPath> choose_destination(shell::Window& window,
                                                const platform::DownloadStartingEventArgs& args) {
    QUOR_TRY(proposed, args.result_file_path());
    QUOR_TRY(folder, resolve_download_dir(window.app()));
    const auto joined = *folder / sanitize_download_filename(proposed_name(*proposed));
    if (!is_valid_utf8(joined.string())) {
        return unexpected("Download destination is not valid UTF-8");
    }
    auto free = reserve_free_download_path(joined, args.partial_file_suffix());
    // At the counter's limit the free-name search hands back a taken name; the web view would
    // overwrite that file, so this download does not happen.
    if (!free.reservation) return unexpected("no free download filename");
    return free;
}

}  // namespace

Result<void> handle_download_starting(shell::Window& window,
                                      platform::DownloadStartingEventArgs& args) {
    // Cancelled first: whatever fails below leaves the download cancelled rather than saved at
    // the web view's default place.
    if (auto cancelled = args.put_cancel(true); !cancelled) return cancelled;

    auto destination = choose_destination(window, args);
    if (!destination) {
        if (auto cancelled = args.put_cancel(true); !cancelled) return cancelled;
        log_line("Failed to resolve download destination: {}", destination.error());
        show_toast(window, download_message(DownloadMessage::CannotSave, std::nullopt));
        return {};
    }
    if (auto set = args.put_result_file_path(destination->path); !set) return set;
    if (auto held = args.hold_until_created(std::move(destination->reservation)); !held) {
        return held;
    }
    if (auto set = args.put_handled(false); !set) return set;
    auto running = window.app().state().find<RunningDownloads>();
    if (!running) return args.put_cancel(false);
    auto operation = args.download_operation();
    std::weak_ptr<platform::DownloadOperation> weak_operation = operation;
    auto ticket = running->add([weak_operation] {
        if (auto live = weak_operation.lock()) live->cancel();
    });
    // The application is quitting: nothing new starts writing.
    if (!ticket) return {};
    auto held = std::make_shared<RunningDownloads::Ticket>(std::move(*ticket));
    operation->add_ended([held] { held->release(); });
    return args.put_cancel(false);
}

void attach_native_downloads(const std::shared_ptr<shell::Window>& window,
                             const std::optional<std::string>& deferred_target,
                             platform::WebView& webview) {
    // The web view owns its handler and the window owns the web view: a weak handle keeps them
    // from keeping each other alive.
    std::weak_ptr<shell::Window> weak_window = window;
    auto attached = webview.add_download_starting(
        [weak_window](platform::WebView&, platform::DownloadStartingEventArgs& args) {
            if (auto live = weak_window.lock()) {
                (void)handle_download_starting(*live, args);
            } else {
                (void)args.put_cancel(true);  // no folder to put it in without the window
            }
        });
    if (!attached) log_line("Failed to initialize native Windows downloads: {}", attached.error());
    if (!deferred_target) return;
    if (auto navigated = webview.navigate(*deferred_target); !navigated) {
        log_line("Failed to initialize native Windows downloads: {}", navigated.error());
    }
}

}  // namespace quor::invoke
