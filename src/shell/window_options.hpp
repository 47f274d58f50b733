#pragma once

// Everything a window and its web view are created with. Filled by the program's window builder,
// read by the backend once, on the main thread, when it creates the window.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quor::shell {

class Window;

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

enum class Theme { light, dark };

// Where a web view starts. An external URL is loaded as it is; an app path is resolved inside the
// application's own assets (the local origin of the capabilities).
struct ExternalUrl {
    std::string url;  // absolute URL text
    bool operator==(const ExternalUrl&) const = default;
};
struct AppPath {
    std::string path;
    bool operator==(const AppPath&) const = default;
};
using WebViewUrl = std::variant<ExternalUrl, AppPath>;

enum class ScriptFrames { all_frames, main_frame_only };

// A script added at document start, in the page's own (main) world.
struct PageScript {
    std::string source;
    ScriptFrames frames = ScriptFrames::all_frames;
    bool operator==(const PageScript&) const = default;
};

// The backend's token for the page that asked for a new window; handing it to the new web view
// makes that web view the page's new browsing context (window.open gets it). Opaque to the
// program, defined by each backend.
class NewWindowOpener {
  public:
    virtual ~NewWindowOpener() = default;
};

// What a page asked for with window.open or a link with a target.
struct NewWindowFeatures {
    std::optional<LogicalSize> size;
    std::optional<LogicalPosition> position;
    std::shared_ptr<NewWindowOpener> opener;
};

// Answers to a page's new-window request.
struct NewWindowAllow {};  // the web view opens the request its own way
struct NewWindowDeny {};   // nothing opens
struct NewWindowCreate {   // the page gets this window, built with the request's opener
    std::shared_ptr<Window> window;
};
using NewWindowResponse = std::variant<NewWindowAllow, NewWindowCreate, NewWindowDeny>;

// Called on the main thread for every new-window request of the web view's pages. `url` is the
// requested absolute URL; a blank request arrives as "about:blank".
using NewWindowHandler =
    std::function<NewWindowResponse(const std::string& url, const NewWindowFeatures& features)>;

// Called on the main thread before each top-level navigation; false cancels it.
using NavigationHandler = std::function<bool(const std::string& url)>;

// The product's keys in a document the page scripts do not run in (see shell/document_keys.hpp).
struct DocumentKeys {
    // The user's Ctrl+Q there; main thread.
    std::function<void()> quit;
};

struct WindowOptions {
    std::string label;
    WebViewUrl url = ExternalUrl{"about:blank"};
    std::string title;
    bool visible = true;
    std::optional<std::string> user_agent;
    bool resizable = true;
    bool maximized = false;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;  // a dimension of 0 has no minimum of its own
    std::optional<LogicalPosition> position;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool incognito = false;
    // Borderless full screen on the window's current monitor.
    bool fullscreen = false;
    // Off: drops reach the page as ordinary browser drag-and-drop events.
    bool file_drop_handler_enabled = true;
    NewWindowHandler new_window_handler;  // empty: the web view's default behaviour
    // Installed in this order, each at document start; the shell's own page API scripts and the
    // plugins' scripts come before them.
    std::vector<PageScript> page_scripts;
    std::string additional_browser_args;
    std::optional<std::string> proxy_url;
    std::optional<std::filesystem::path> data_directory;
    std::optional<Theme> theme;  // none: follow the system
    bool decorations = true;
    bool focused = false;
    std::shared_ptr<NewWindowOpener> opener;    // from NewWindowFeatures::opener
    NavigationHandler navigation_handler;       // empty: every navigation is allowed
    std::optional<DocumentKeys> document_keys;  // none: the product's keys are turned off
    // Whether a document at the address given may download on its own, without a press of its
    // user each time (see DownloadAdmission); empty: every document may.
    std::function<bool(const std::string& url)> trusted_download_document;
};

}  // namespace quor::shell
