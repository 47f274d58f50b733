#pragma once

// The argument records that commands take under the key `params`, read by the strict record
// reader from either form a page may send (an object by name, an array by position), and the
// result record of `send_notification`.

#include "app/invoke/download/download_file.hpp"
#include "util/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quor::invoke {

struct NotificationParams {
    std::string id;
    std::string title;
    std::string body;
    std::string icon;
    bool silent = false;
    // Non-empty: the notification takes the place of the one shown with the same tag.
    std::string tag;

    bool operator==(const NotificationParams&) const = default;
};

struct NotificationOutcome {
    bool native_click = false;
    bool suppressed = false;
};

// Read `params` of the argument object; the error is the reply for the page (missing key, or the
// reader's message for a value of the wrong form).
Result<DownloadFileParams> read_download_file_params(const nlohmann::json& args,
                                                     std::string_view command);
Result<NotificationParams> read_notification_params(const nlohmann::json& args,
                                                    std::string_view command);

// {"nativeClick":false,"suppressed":false}: both keys, in this order.
nlohmann::json write_notification_outcome(const NotificationOutcome& outcome);

}  // namespace quor::invoke
