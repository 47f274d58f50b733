/*
 * Routes one call through the authority's check, which refuses everything when no authority was
 * given, then the shell's plugin commands for names prefixed "plugin:", then the program's
 * handler; a refusal or an untaken call rejects the reply.
 */
#include "shell/command_router.hpp"

#include "shell/app.hpp"

#include <fmt/format.h>

namespace quor::shell {

Result<void> CommandRouter::check(const std::string& command, const Caller& caller) const {
    if (!m_authority) return unexpected(not_allowed_message(command));
    return m_authority->check(command, caller);
}

void CommandRouter::route(App& app, CommandCall call) const {
    if (auto allowed = check(call.name, Caller{call.label, call.origin, call.user_activation});
        !allowed) {
        call.reply.reject(allowed.error());
        return;
    }
    if (call.name.starts_with("plugin:")) {
        if (!run_plugin_command(app, call)) call.reply.reject(not_found_message(call.name));
        return;
    }
    if (!m_handler || !m_handler(call)) call.reply.reject(not_found_message(call.name));
}

}  // namespace quor::shell
