#pragma once

// The program's one command handler: the thirteen commands pages may call.

namespace quor::shell {
struct CommandCall;
}

namespace quor::invoke {

// True when the name is one of the thirteen (the call has been answered, or a task started here
// will answer it); false for any other name, with the call left to the shell. Main thread.
bool dispatch_command(shell::CommandCall& call);

// The command that quits the application, on its user's way out.
inline constexpr const char* k_quit_app_command = "quit_app";

}  // namespace quor::invoke
