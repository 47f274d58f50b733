#pragma once

// The `download_file` command: fetch a URL with the page's cookies, user agent and referrer,
// following redirects by hand, into a new file under a free name in the download folder, with
// toasts in the calling window for the start, most failures and the finish.

#include "platform/http_client.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>

namespace quor::shell {
class App;
class Window;
}  // namespace quor::shell

namespace quor::invoke {

inline constexpr int k_max_download_redirects = 10;

// The argument record `params` of `download_file`.
struct DownloadFileParams {
    std::string url;
    std::string filename;
    std::optional<std::string> language = {};
    std::optional<std::string> user_agent = {};
    std::optional<std::string> page_url = {};

    bool operator==(const DownloadFileParams&) const = default;
};

// The one HTTP client of all downloads, made on first use; a failure to make it is kept too
// ("Failed to build download HTTP client: {}") and every later download gets the same text.
Result<platform::HttpClient*> download_client();

// Runs one download to its end on the calling thread (a dedicated thread of the runtime, never a
// worker of its shared pool: a download lasts as long as its server wants). Success when the
// file is saved; otherwise the error text for the page.
Result<void> download_file(shell::Window& window, shell::App& app,
                           const DownloadFileParams& params);

// The same with the client given, for callers that bring their own.
Result<void> download_file_with(shell::Window& window, shell::App& app,
                                const DownloadFileParams& params,
                                const Result<platform::HttpClient*>& client);

}  // namespace quor::invoke
