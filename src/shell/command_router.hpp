#pragma once

// The native end of the command path, shared by every backend: the capability check, then the
// shell's own plugin commands ("plugin:window|close", "plugin:shell|open", ...), then the program's
// command handler. The backend's transport only turns page requests into CommandCalls and replies
// back into page events.
//
// Threading: route() runs on the main thread, one call at a time.

#include <memory>

#include "shell/command.hpp"
#include "shell/command_authority.hpp"

namespace quor::shell {

class App;

class CommandRouter {
  public:
    CommandRouter(std::shared_ptr<const CommandAuthority> authority, CommandHandler handler)
        : m_authority(std::move(authority)), m_handler(std::move(handler)) {}

    // Answers the call's reply exactly once: now, or from the task the handler started. A refused
    // call never reaches a plugin or the handler.
    void route(App& app, CommandCall call) const;

    // The capability check alone: whether `caller` may call `command`, or the text it is refused
    // with. A transport asks it before it reads a call's arguments.
    Result<void> check(const std::string& command, const Caller& caller) const;

  private:
    std::shared_ptr<const CommandAuthority> m_authority;
    CommandHandler m_handler;
};

// The shell's plugin commands; false when `call.name` is none of them (the reply untouched).
bool run_plugin_command(App& app, CommandCall& call);

}  // namespace quor::shell
