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
// outcome is always the same: the desktop reports clicks and nothing is suppressed. A click on the
// notification fires its click event in the page of `caller` (the window whose page raised it),
// then brings that window forward: shown, no longer minimised, focused. A notification with a tag
// takes the place of the one the window shows with that tag.
using NotificationSent = std::function<void(Result<NotificationOutcome>)>;
void send_notification(shell::App& app, const std::shared_ptr<shell::Window>& caller,
                       const NotificationParams& params, NotificationSent done);

// Brings the window forward as a click on one of its notifications does. Main thread.
void bring_forward(shell::Window& window);

// Checks the id, then takes the notification `caller`'s page raised under it off the desktop (one
// not shown yet never shows). An id never shown changes nothing.
Result<void> close_notification(shell::App& app, const shell::Window& caller, std::string_view id);

}  // namespace quor::invoke
