#pragma once

// The two notification commands and the id check they share. Main thread.

#include "app/invoke/records.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace quor::shell {
class App;
}

namespace quor::invoke {

inline constexpr std::size_t k_max_notification_id_len = 64;

// 1 to 64 bytes of ASCII letters, digits, "-" and "_". The length is tested first, so an over-long
// id with forbidden characters gets the length message.
Result<void> validate_notification_id(std::string_view id);

// Shows a system notification with the record's texts as they are, with the "Default" sound unless
// silent, and calls `done` once the system has shown it or failed (at once for a bad id). The
// outcome is always the same: clicks are not reported back and nothing is suppressed.
using NotificationSent = std::function<void(Result<NotificationOutcome>)>;
void send_notification(shell::App& app, const NotificationParams& params, NotificationSent done);

// Only checks the id: a notification already shown stays until the system removes it.
Result<void> close_notification(std::string_view id);

}  // namespace quor::invoke
