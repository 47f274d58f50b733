#pragma once

// The platform web view as the application's own code sees it: the few operations it performs on a
// window's web view directly rather than through the shell (downloads, history, reload, renderer
// failures, password autosave).
//
// Threading: a WebView is handed to callbacks on the UI thread only (the shell's access to the
// platform web view of a window) and must not be kept beyond the callback or used from another
// thread. Event handlers registered here are called on the UI thread and stay registered for the
// life of the web view. Every operation returns an error value instead of doing nothing when the
// backend cannot perform it.

#include "util/result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quor::platform {

class WebView;

// One download the web view performs, from the moment its handlers let it go on.
class DownloadOperation {
  public:
    virtual ~DownloadOperation() = default;

    // Called once, when the download has ended whichever way: saved, failed or cancelled (also
    // when the handlers cancel it before it starts).
    virtual void add_ended(std::function<void()> handler) = 0;
    // Stops the download if it still runs and removes what it has written so far: the file and
    // whatever partial file the engine keeps beside it. A download that has ended is left alone.
    virtual void cancel() = 0;
};

// The arguments of one download that is about to start. The handler decides here where the file
// goes or that it does not happen; the web view reads the values once every handler has returned.
// A download starts out not cancelled, not handled, at the proposed path.
class DownloadStartingEventArgs {
  public:
    virtual ~DownloadStartingEventArgs() = default;

    // True: the download does not happen. False: it goes on at the result path.
    virtual Result<void> put_cancel(bool cancel) = 0;
    // The full path the web view proposes: its default download folder and the suggested name.
    virtual Result<std::filesystem::path> result_file_path() const = 0;
    virtual Result<void> put_result_file_path(const std::filesystem::path& path) = 0;
    // False leaves the web view's own download display in charge of the download.
    virtual Result<void> put_handled(bool handled) = 0;
    // What the web view appends to the result path for the file it writes until the download is
    // complete (it then moves that file over the result path); empty when it writes the result
    // path itself. The web view opens that name for writing whatever is there, so the handler
    // must hand over a result path whose partial name is free as well.
    virtual std::string partial_file_suffix() const = 0;
    // The download itself, to follow to its end or to stop later. Never null.
    virtual std::shared_ptr<DownloadOperation> download_operation() = 0;
    // The web view keeps `hold` at least until it has created the file at the result path, and
    // drops it at the latest when the download has ended (finished, failed or cancelled).
    virtual Result<void> hold_until_created(std::shared_ptr<void> hold) = 0;
};

// Why a process behind a web view failed, numbered as the application's crash handling expects.
enum class ProcessFailedKind {
    browser_process_exited = 0,
    render_process_exited = 1,
    render_process_unresponsive = 2,
    frame_render_process_exited = 3,
};

using DownloadStartingHandler =
    std::function<void(WebView& sender, DownloadStartingEventArgs& args)>;
using ProcessFailedHandler = std::function<void(WebView& sender, ProcessFailedKind kind)>;

class WebView {
  public:
    virtual ~WebView() = default;

    // Called before each download this web view starts, before anything is written.
    virtual Result<void> add_download_starting(DownloadStartingHandler handler) = 0;
    // Called for every failure of a process serving this web view (a crashed web process counts
    // as the render process exiting).
    virtual Result<void> add_process_failed(ProcessFailedHandler handler) = 0;

    // Starts loading the given absolute URL.
    virtual Result<void> navigate(std::string_view url) = 0;
    // Reloads the current page (in a new render process after a crash).
    virtual Result<void> reload() = 0;
    // Shows `html` in place of the current page, under an address of its own; the page leaves it
    // by loading another address itself.
    virtual Result<void> show_error_page(std::string_view html) = 0;
    // The address of the page the view shows or loads.
    virtual Result<std::string> url() const = 0;
    // The type of the document the view shows ("text/html", "image/png", ...), as its server said.
    virtual Result<std::string> document_mime_type() const = 0;
    virtual Result<void> go_back() = 0;
    virtual Result<void> go_forward() = 0;

    // Whether the web view offers to save passwords and fills them in. Backends without a password
    // manager accept "off" and refuse "on".
    virtual Result<void> set_password_autosave_enabled(bool enabled) = 0;
};

}  // namespace quor::platform
