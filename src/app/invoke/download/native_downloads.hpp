#pragma once

// Downloads the web view starts by itself (blob: and data: links, files of the page's own origin,
// responses it must save) land in the download folder under a free name, like download_file's.
// Attaching the handler also performs a window's first navigation, so that no download of the
// first page can pass the handler by.

#include "util/result.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quor::platform {
class WebView;
class DownloadStartingEventArgs;
}  // namespace quor::platform
namespace quor::shell {
class Window;
}

namespace quor::invoke {

// Runs on the main thread with the window's platform web view, once per web view, right after
// the window is built (hand it to Window::with_webview). Registers the download handler, then
// navigates to `deferred_target` when there is one. When the handler cannot be registered the
// failure is logged and the window still navigates: a blank window would be worse than downloads
// landing in the web view's default folder.
void attach_native_downloads(const std::shared_ptr<shell::Window>& window,
                             const std::optional<std::string>& deferred_target,
                             platform::WebView& webview);

// The handler's decision for one download, on the main thread. The download starts cancelled and
// only goes on once its destination is set; any failure leaves it cancelled. An error is a failed
// setter of the event arguments (nothing is logged or shown for it).
Result<void> handle_download_starting(shell::Window& window,
                                      platform::DownloadStartingEventArgs& args);

}  // namespace quor::invoke
