#pragma once

// The two notification commands and the id check they share. Main thread.

#include "app/invoke/records.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace quor::shell {
class App;
class Window;
}  // namespace quor::shell

namespace quor::invoke {

inline constexpr std::size_t k_max_notification_id_len = 64;

// 1 to 64 bytes of ASCII letters, digits, "-" and "_". The length is tested first, so an over-long
// id with forbidden characters gets the length message.
Result<void> validate_notification_id(std::string_view id);

// Shows a system notification with the record's texts as they are, with the "Default" sound unless
// silent, and calls `done` once the system has shown it or failed (at once for a bad id). The
// outcome is always the same: clicks are not reported back to the page and nothing is suppressed.
// A click on the notification brings `caller` (the window whose page raised it) forward: shown,
// no longer minimised, focused; the page's focus rule then takes it for the click.
using NotificationSent = std::function<void(Result<NotificationOutcome>)>;
void send_notification(shell::App& app, const std::shared_ptr<shell::Window>& caller,
                       const NotificationParams& params, NotificationSent done);

// Brings the window forward as a click on one of its notifications does. Main thread.
void bring_forward(shell::Window& window);

// Only checks the id: a notification already shown stays until the system removes it.
Result<void> close_notification(std::string_view id);

}  // namespace quor::invoke
