#pragma once

// A web view held in memory: it records what was asked of it (navigations, reloads, history
// steps, the password-autosave setting) and lets a test raise the events a real web view raises
// (a download that is about to start, a process failure). Single-threaded, like the UI thread it
// stands for.

#include "platform/webview.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::platform::fake {

// A raised download that its handlers let go on: it runs until the test ends it or someone
// cancels it; a cancelled one removes its file (if the test made one) and ends.
class DownloadOperation final : public platform::DownloadOperation {
  public:
    void add_ended(std::function<void()> handler) override;
    void cancel() override;

    // The web view starts writing at `path` (the handlers' result path).
    void start(std::filesystem::path path) { m_path = std::move(path); }
    // Ends the download as saved or failed; a second end changes nothing.
    void end();

    bool cancelled() const { return m_cancelled; }
    bool ended() const { return m_ended; }

  private:
    std::vector<std::function<void()>> m_ended_handlers;
    std::optional<std::filesystem::path> m_path;
    bool m_cancelled = false;
    bool m_ended = false;
};

// The arguments of one raised download, readable after the handlers ran. Any setter can be made
// to fail, to drive the handler's error paths.
class DownloadStartingEventArgs final : public platform::DownloadStartingEventArgs {
  public:
    explicit DownloadStartingEventArgs(std::filesystem::path proposed_path,
                                       std::string partial_suffix = {})
        : m_result_path(std::move(proposed_path)), m_partial_suffix(std::move(partial_suffix)) {}

    Result<void> put_cancel(bool cancel) override;
    Result<std::filesystem::path> result_file_path() const override;
    Result<void> put_result_file_path(const std::filesystem::path& path) override;
    Result<void> put_handled(bool handled) override;
    std::string partial_file_suffix() const override { return m_partial_suffix; }
    std::shared_ptr<platform::DownloadOperation> download_operation() override {
        return m_operation;
    }

    DownloadOperation& operation() { return *m_operation; }
    Result<void> hold_until_created(std::shared_ptr<void> hold) override;

    // What a web view does once it has created the file: it drops what it was holding for it.
    void file_created() { m_hold.reset(); }
    bool holding() const { return m_hold != nullptr; }
    bool cancel() const { return m_cancel; }
    bool handled() const { return m_handled; }
    const std::filesystem::path& path() const { return m_result_path; }

    enum class Operation {
        put_cancel,
        result_file_path,
        put_result_file_path,
        put_handled,
        hold_until_created,
    };
    void fail(Operation operation, std::string error);

  private:
    std::optional<std::string> failure(Operation operation) const;

    bool m_cancel = false;
    bool m_handled = false;
    std::filesystem::path m_result_path;
    std::string m_partial_suffix;
    std::shared_ptr<void> m_hold;
    std::vector<std::pair<Operation, std::string>> m_failures;
    std::shared_ptr<DownloadOperation> m_operation = std::make_shared<DownloadOperation>();
};

class WebView final : public platform::WebView {
  public:
    enum class Operation {
        add_download_starting,
        add_process_failed,
        navigate,
        reload,
        show_error_page,
        go_back,
        go_forward,
        set_password_autosave_enabled,
    };
    // What the web view was asked, in order: "navigate <url>", "reload", "error_page <html>",
    // "go_back", "go_forward".
    using Action = std::string;

    Result<void> add_download_starting(DownloadStartingHandler handler) override;
    Result<void> add_process_failed(ProcessFailedHandler handler) override;
    Result<void> navigate(std::string_view url) override;
    Result<void> reload() override;
    Result<void> show_error_page(std::string_view html) override;
    // The last address navigated to.
    Result<std::string> url() const override;
    Result<std::string> document_mime_type() const override { return m_document_mime_type; }
    void set_document_mime_type(std::string type) { m_document_mime_type = std::move(type); }
    Result<void> go_back() override;
    Result<void> go_forward() override;
    Result<void> set_password_autosave_enabled(bool enabled) override;

    // Makes every later call of the operation fail with the given text (and do nothing).
    void fail(Operation operation, std::string error);

    // Like WebKit, the fake writes a download under the result path and this suffix until it
    // is complete.
    static constexpr const char* k_partial_suffix = ".partial";

    // Runs the registered download handlers as the web view would for a download it proposes to
    // save at `proposed_path`; the returned arguments hold what the handlers decided, and their
    // operation runs on (or has ended, when the handlers cancelled it).
    DownloadStartingEventArgs raise_download_starting(std::filesystem::path proposed_path);
    // Same, with arguments the test prepared (for failing setters).
    void raise_download_starting(DownloadStartingEventArgs& args);
    void raise_process_failed(ProcessFailedKind kind);

    const std::vector<Action>& actions() const { return m_actions; }
    // The URLs given to navigate, in order.
    std::vector<std::string> navigations() const;
    std::optional<bool> password_autosave() const { return m_password_autosave; }
    std::size_t download_handler_count() const { return m_download_handlers.size(); }

  private:
    std::optional<std::string> failure(Operation operation) const;
    Result<void> record(Operation operation, Action action);

    std::vector<DownloadStartingHandler> m_download_handlers;
    std::vector<ProcessFailedHandler> m_process_failed_handlers;
    std::vector<Action> m_actions;
    std::optional<bool> m_password_autosave;
    std::string m_document_mime_type = "text/html";
    std::vector<std::pair<Operation, std::string>> m_failures;
};

}  // namespace quor::platform::fake
