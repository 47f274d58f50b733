/*
 * Hands a call to the program's command handler and rejects it as not found when there is no
 * handler or it declines.
 */
#include "shell/gtk/command_router.hpp"

#include "shell/gtk/app.hpp"

#include <fmt/format.h>

namespace quor::shell::gtk {

void CommandRouter::route(CommandCall& call) {
    const auto& handler = m_app.hooks().command;
    if (!handler || !handler(call)) {
        call.reply.reject(fmt::format("Command {} not found", call.name));
    }
}

}  // namespace quor::shell::gtk
