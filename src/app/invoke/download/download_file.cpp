/*
 * Runs one download command. Download::run resolves and opens the download folder, builds the
 * output path and the request URL, then loops over GET requests through the shared client, each
 * with a new ResponseReceiver. The receiver judges each response head: a redirect with a Location
 * is only recorded, while a 2xx creates the output file and registers it with RunningDownloads so
 * that an exiting application can abandon it. After each exchange, run either follows the redirect
 * through redirect_target or hands the receiver to response_verdict, which keeps the file or
 * discards it and returns why. download_client builds the single HTTP client lazily and shares it.
 */
#include "app/invoke/download/download_file.hpp"

#include "app/invoke/download/destination.hpp"
#include "app/invoke/download/http_status.hpp"
#include "app/invoke/download/messages.hpp"
#include "app/invoke/download/output_file.hpp"
#include "app/invoke/download/request_headers.hpp"
#include "app/invoke/download/running_downloads.hpp"
#include "app/invoke/download/toasts.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "util/log.hpp"
#include "util/unicode.hpp"
#include "util/url.hpp"

#include <fmt/format.h>

#include <atomic>

namespace quor::invoke {
namespace {

// Reason returned when the exit path abandoned the file; abandon_file gets it with file_failure
// false, so no toast follows it.
constexpr const char* k_abandoned_at_exit = "The download was abandoned: the application quit";

// Only these five statuses are followed. A Location on 300 or 304 falls through to the non-2xx
// check in on_head and ends as an HTTP status failure.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header text a URL may be read from: visible ASCII, blanks and tabs.
bool is_visible_ascii(std::string_view text) {
    // With a signed char, bytes of 0x80 and above are negative and fail c < 0x20; with an unsigned
    // char they fail c > 0x7E. Either way "/a b" passes and any UTF-8 byte or DEL is refused.
    for (const char c : text) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

// One response of the request loop: decides from its head what becomes of it, and for an
// accepted response streams the body into a newly created file.
class ResponseReceiver final : public platform::HttpResponseHandler {
  public:
    // m_output_path is kept as a reference, not a copy, so the path must outlive the receiver;
    // run's local output_path does.
    ResponseReceiver(std::shared_ptr<const FolderHandle> folder,
                     const std::filesystem::path& output_path,
                     std::shared_ptr<RunningDownloads> running)
        : m_folder(std::move(folder)), m_output_path(output_path), m_running(std::move(running)) {}

    // The status is stored before any return, so response_verdict can judge redirects, errors and
    // accepted responses alike. Returning true lets the body flow into on_chunk.
    bool on_head(const platform::HttpResponseHead& head) override {
        m_status = head.status;
        // A Location counts only with a redirect status; a 200 that carries one is saved like any
        // other 2xx.
        if (const auto* location = head.header("Location"); location && is_redirect(head.status)) {
            m_location = *location;
            return false;  // followed by hand; its body is dropped unread
        }
        // Nothing is created for a non-2xx response, so response_verdict sees no file and reports
        // the status.
        if (head.status < 200 || head.status > 299) return false;
        // create_new may choose a different free name than output_path when that name is taken.
        auto created = OutputFile::create_new(m_folder, m_output_path);
        if (!created) {
            // Kept for response_verdict, which turns it into the CannotSave toast.
            m_create_error = std::move(created).error();
            return false;
        }
        m_file.emplace(std::move(*created));
        // Without a RunningDownloads in the state store, no ticket is taken and the abandoned flag
        // is never set from outside.
        if (m_running) {
            // Abandoned from the exit path, on another thread: the file goes by its name there,
            // and this thread stops writing at its next chunk.
            m_ticket = m_running->add([abandoned = m_abandoned, folder = m_file->folder(),
                                       name = m_file->path().filename().string()] {
                // The callback holds its own shared_ptr to the flag, so it can set it even if the
                // receiver is already gone.
                abandoned->store(true);
                (void)folder->remove(name);
            });
            // add gave no ticket, so the flag is set here. response_verdict then discards the file
            // just created with k_abandoned_at_exit and no toast.
            if (!m_ticket) {
                m_abandoned->store(true);
                return false;
            }
        }
        return true;
    }

    bool on_chunk(std::span<const char> chunk) override {
        // Checked before every write: once the exit callback has run, the file is already removed
        // by name and writing stops at this chunk.
        if (m_abandoned->load()) return false;
        auto written = m_file->write_all(chunk);
        if (written) return true;
        // Returning false ends the exchange as stopped; response_verdict reads this text for that
        // end.
        m_write_error = std::move(written).error();
        return false;
    }

    int status() const { return m_status; }
    const std::optional<std::string>& location() const { return m_location; }
    const std::optional<std::string>& create_error() const { return m_create_error; }
    const std::optional<std::string>& write_error() const { return m_write_error; }
    // Mutable so that response_verdict can finish or discard the file in place.
    std::optional<OutputFile>& file() { return m_file; }
    // The application quit while this download ran: its file is to go, without a word.
    bool abandoned() const { return m_abandoned->load(); }
    // The body is all on disk (nothing is buffered): no longer a partial file to remove at exit.
    void leave_running_downloads() {
        // Once released, the exit callback no longer removes this file. Without a ticket there is
        // nothing to release.
        if (m_ticket) m_ticket->release();
    }

  private:
    std::shared_ptr<const FolderHandle> m_folder;
    const std::filesystem::path& m_output_path;
    std::shared_ptr<RunningDownloads> m_running;
    // Present only while the file is registered with RunningDownloads.
    std::optional<RunningDownloads::Ticket> m_ticket;
    // Each receiver gets its own flag; it is shared with the exit callback registered in on_head.
    std::shared_ptr<std::atomic<bool>> m_abandoned = std::make_shared<std::atomic<bool>>(false);
    // Stays 0 until a head arrives.
    int m_status = 0;
    std::optional<std::string> m_location;
    std::optional<std::string> m_create_error;
    std::optional<std::string> m_write_error;
    // Set only for a 2xx head whose file was created.
    std::optional<OutputFile> m_file;
};

// The download of one call, so that every step can fail with its toast in one line.
class Download {
  public:
    // Holds only references; download_file_with keeps the Download alive for the single run call.
    Download(shell::Window& window, shell::App& app, const DownloadFileParams& params)
        : m_window(window), m_app(app), m_params(params) {}

    Result<void> run(const Result<platform::HttpClient*>& client);

  private:
    // Where a redirect leads, or why it is not followed.
    Result<Url> redirect_target(const Url& from, const std::string& location, int redirects);
    // What a final response amounts to: the file kept, or the reason it is not.
    Result<void> response_verdict(ResponseReceiver& receiver,
                                  const platform::HttpExchange& exchange);
    // The Unexpected converts into any Result type, so redirect_target returns it as a Result<Url>
    // and run as a Result<void>.
    Unexpected<std::string> fail_with_toast(DownloadMessage message, std::string error) {
        toast(message);
        return unexpected(std::move(error));
    }
    void toast(DownloadMessage message) {
        // The language comes from params.language, and download_message falls back to the
        // environment when it is absent.
        show_toast(m_window, download_message(message, m_params.language));
    }
    // The body phase failed after the file was made: the partial file goes.
    Unexpected<std::string> abandon_file(OutputFile& file, std::string reason, bool file_failure) {
        // The path is copied before discard so that the log line can still name it.
        const auto path = file.path();
        if (auto removed = file.discard(); !removed) {
            // A failed removal is only logged; the returned error is still the reason given.
            log_line("Failed to remove partial download {}: {}", path.string(), removed.error());
        }
        if (file_failure) toast(DownloadMessage::CannotSave);
        return unexpected(std::move(reason));
    }

    shell::Window& m_window;
    shell::App& m_app;
    const DownloadFileParams& m_params;
};

Result<void> Download::run(const Result<platform::HttpClient*>& client) {
    // Shown first, before any check, so every later failure follows a Started toast.
    toast(DownloadMessage::Started);

    auto folder = resolve_download_dir(m_app);
    if (!folder) return fail_with_toast(DownloadMessage::CannotSave, folder.error());
    // Held from here on: the file is made and, on failure, removed in this very folder.
    auto folder_handle = FolderHandle::open(*folder);
    // The open handle is shared with every receiver and every output file of this download.
    if (!folder_handle) {
        return fail_with_toast(DownloadMessage::CannotSave,
                               fmt::format("Cannot open download directory {}: {}",
                                           folder->string(), folder_handle.error()));
    }

    // The sanitized name is only a starting point; OutputFile::create_new picks the free name
    // actually used.
    const auto output_path = *folder / sanitize_download_filename(m_params.filename);
    if (!is_valid_utf8(output_path.string())) return unexpected("Invalid output path");

    auto request_url = Url::parse(m_params.url);
    if (!request_url) return unexpected(fmt::format("Invalid URL: {}", request_url.error()));

    std::optional<Url> webview_url;
    if (auto current = m_window.url()) {
        if (auto parsed = Url::parse(*current)) webview_url = std::move(*parsed);
    }
    std::optional<std::string> referrer_source = trusted_page_url(m_params.page_url, webview_url);

    if (!client) return fail_with_toast(DownloadMessage::Failed, client.error());

    // redirects counts the hops followed; the loop is left only by a return.
    for (int redirects = 0;;) {
        const auto scheme = request_url->scheme();
        // Checked on every hop, so a redirect to a non-HTTP scheme fails too.
        if (scheme != "http" && scheme != "https") {
            return fail_with_toast(DownloadMessage::Failed, "Downloads require an HTTP(S) URL");
        }
        // Cookies are looked up for each hop's own URL.
        const auto headers =
            download_request_headers(cookie_header_for(m_window, *request_url), m_params.user_agent,
                                     referrer_source, *request_url);
        referrer_source.reset();
        for (const auto& header : headers) {
            if (header.name == "Referer") referrer_source = header.value;
        }

        // A new receiver for each hop; the RunningDownloads lookup may yield null.
        ResponseReceiver receiver(*folder_handle, output_path,
                                  m_app.state().find<RunningDownloads>());
        const auto exchange = (*client)->get(request_url->to_string(), headers, receiver);
        // No head arrived, so the receiver holds nothing to judge.
        if (exchange.end == platform::HttpExchangeEnd::no_response) {
            return fail_with_toast(DownloadMessage::Failed, exchange.error);
        }

        if (const auto& location = receiver.location()) {
            // redirect_target has already shown its toast when it fails; QUOR_TRY only passes the
            // error on.
            QUOR_TRY(target, redirect_target(*request_url, *location, redirects));
            request_url = std::move(target);
            // With k_max_download_redirects at 10, ten redirects are followed and the eleventh
            // Location is refused.
            ++redirects;
            continue;
        }
        return response_verdict(receiver, exchange);
    }
}

Result<Url> Download::redirect_target(const Url& from, const std::string& location, int redirects) {
    // Equality is enough because redirects starts at 0 and grows by one per hop.
    if (redirects == k_max_download_redirects) {
        return fail_with_toast(
            DownloadMessage::Failed,
            fmt::format("Download exceeded {} redirects", k_max_download_redirects));
    }
    // A Location with non-ASCII or control bytes is refused rather than joined.
    if (!is_visible_ascii(location)) {
        return fail_with_toast(
            DownloadMessage::Failed,
            "Invalid download redirect: Location header is not visible ASCII text");
    }
    // The Location may be relative; it is joined onto the URL that answered.
    auto target = from.join(location);
    if (!target) {
        return fail_with_toast(DownloadMessage::Failed,
                               fmt::format("Invalid download redirect: {}", target.error()));
    }
    return target;
}

Result<void> Download::response_verdict(ResponseReceiver& receiver,
                                        const platform::HttpExchange& exchange) {
    // Checked first: a non-2xx response never created a file. describe_http_status turns 404 into
    // "404 Not Found".
    if (receiver.status() < 200 || receiver.status() > 299) {
        return fail_with_toast(DownloadMessage::Failed,
                               fmt::format("Download failed with HTTP status {}",
                                           describe_http_status(receiver.status())));
    }
    if (const auto& error = receiver.create_error()) {
        return fail_with_toast(DownloadMessage::CannotSave,
                               fmt::format("Failed to create file: {}", *error));
    }

    // The status was 2xx and creation succeeded, so on_head has filled this optional.
    OutputFile& file = *receiver.file();
    // Released before the abandoned check. If the exit callback ran first, the flag is still set
    // and the file is discarded below; if it did not, the finished file is no longer removed at
    // exit.
    if (exchange.end == platform::HttpExchangeEnd::body_complete)
        receiver.leave_running_downloads();
    // Abandonment comes before every exchange end and shows no toast.
    if (receiver.abandoned()) return abandon_file(file, k_abandoned_at_exit, false);
    switch (exchange.end) {
        case platform::HttpExchangeEnd::body_failed:
            // The body failed on the network side; the partial file is removed and the reason
            // returned without a toast.
            return abandon_file(file, fmt::format("Failed to get chunk: {}", exchange.error),
                                false);
        case platform::HttpExchangeEnd::stopped:
            // With abandonment handled above, only a write failure in on_chunk stops a 2xx
            // exchange here, so write_error is set; value_or only guards the format.
            return abandon_file(
                file, fmt::format("Failed to write chunk: {}", receiver.write_error().value_or("")),
                true);
        default:
            // body_complete and any other end go on to finish.
            break;
    }
    // A failed flush or close still removes the file and shows CannotSave.
    if (auto finished = file.finish(); !finished) {
        return abandon_file(
            file, fmt::format("Failed to finish writing file: {}", finished.error()), true);
    }
    // Uses the file's actual free name, not output_path.
    show_download_finished_toast(m_window, file.path(), m_params.language);
    return {};
}

}  // namespace

Result<platform::HttpClient*> download_client() {
    // A function-local static is initialized once even across threads, and a failure is kept as
    // well, so every later call gets the same error.
    static const Result<std::unique_ptr<platform::HttpClient>> client =
        []() -> Result<std::unique_ptr<platform::HttpClient>> {
        auto made = platform::make_http_client();
        if (!made) {
            return unexpected(
                fmt::format("Failed to build download HTTP client: {}", made.error()));
        }
        return made;
    }();
    if (!client) return unexpected(client.error());
    // The pointer is owned by the static and stays valid until the program exits.
    return client->get();
}

Result<void> download_file(shell::Window& window, shell::App& app,
                           const DownloadFileParams& params) {
    // Uses the shared client; download_file_with lets a caller give another.
    return download_file_with(window, app, params, download_client());
}

Result<void> download_file_with(shell::Window& window, shell::App& app,
                                const DownloadFileParams& params,
                                const Result<platform::HttpClient*>& client) {
    return Download(window, app, params).run(client);
}

}  // namespace quor::invoke
