/*
 * Hands a file or an address to the desktop without waiting for it: reveal_item_in_dir checks the
 * path, then passes the file manager request to the main thread and turns its answer into
 * `revealed`. The shell-open command and open_with_default_handler take one road: the address is
 * checked first, then given to GIO's default handler for its scheme.
 */
#include "shell/gtk/services/opener.hpp"

#include "platform/gtk/file_manager.hpp"
#include "platform/gtk/glib_handles.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

namespace quor::shell::gtk {

using platform::gtk::GErrorHolder;

namespace {

// A failed launch comes back as GIO's error text, which open_with_default_handler wraps with the
// address.
Result<void> launch_default_handler(const std::string& uri) {
    GErrorHolder error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
        return unexpected(error.error_text());
    }
    return {};
}

}  // namespace

// `revealed` is called once on each path: with the canonicalisation error, with the posting error,
// or with the file manager's answer.
void DesktopOpenerPlugin::reveal_item_in_dir(const std::filesystem::path& path,
                                             ItemRevealed revealed) {
    std::error_code error;
    // A moved or deleted file fails here, before anything is launched.
    auto canonical = std::filesystem::canonical(path, error);
    if (error) {
        revealed(unexpected(fmt::format("Failed to show {}: {}", path.string(), error.message())));
        return;
    }
    // The file manager answers on the main loop, when it does; nobody waits for it meanwhile.
    auto posted = m_main_thread.post([canonical, revealed] {
        // Both lambdas hold their own copies of `canonical` and `revealed`, since the answer can
        // arrive after this method has returned.
        platform::gtk::reveal_in_file_manager(canonical, [canonical, revealed](Result<void> shown) {
            if (shown) {
                revealed({});
            } else {
                revealed(unexpected(
                    fmt::format("Failed to show {}: {}", canonical.string(), shown.error())));
            }
        });
    });
    // When posting fails, the caller still hears an answer: the posting error is reported here,
    // directly.
    if (!posted) revealed(unexpected(posted.error()));
}

Result<void> DesktopShellOpenPlugin::open(const std::string& url) {
    return open_with_default_handler(url);
}

Result<void> open_with_default_handler(const std::string& url) {
    // Only the address check_shell_open_url hands back is launched, not the raw `url`; a refusal
    // returns as it is.
    QUOR_TRY(address, check_shell_open_url(url));
    auto opened = launch_default_handler(*address);
    if (!opened) return unexpected(fmt::format("Failed to open '{}': {}", url, opened.error()));
    return {};
}

}  // namespace quor::shell::gtk
