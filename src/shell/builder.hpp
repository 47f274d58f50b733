#pragma once

// Configures and builds the shell, then hands the main thread to its event loop.
//
// Threading: main thread only, before the event loop runs. The hooks installed here are called on
// the main thread once the loop runs (see app.hpp).

#include "util/result.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/command.hpp"
#include "shell/context.hpp"
#include "shell/events.hpp"
#include "shell/plugins.hpp"

namespace quor::shell {

using PageLoadHook = std::function<void(Window& webview, const PageLoadPayload& payload)>;
// Runs once, when the loop is ready. An error is reported by the shell, which then ends the loop
// without a window (the process exits with status 1).
using SetupHook = std::function<Result<void>(App& app)>;
using WindowEventHook = std::function<void(Window& window, WindowEvent& event)>;
using RunEventHandler = std::function<void(App& app, const RunEvent& event)>;

// A built shell, ready to run.
class BuiltApp {
  public:
    virtual ~BuiltApp() = default;
    virtual App& app() = 0;
    // Runs the event loop until it ends and answers the exit status. A later launch handed to the
    // running instance by the single-instance plugin answers 0 at once, without running anything.
    virtual int run(RunEventHandler on_run_event) = 0;
};

class Builder {
  public:
    virtual ~Builder() = default;

    // Plugins are set up in registration order.
    virtual void plugin(PluginSpec spec) = 0;
    virtual void on_page_load(PageLoadHook hook) = 0;
    virtual void invoke_handler(CommandHandler handler) = 0;
    // The program's commands on its user's way out (quitting). Like the shell's own window close,
    // they are never refused because a page keeps many other calls waiting for their reply: they
    // are answered at once, and the user must always be able to leave.
    virtual void exit_commands(std::vector<std::string> names) = 0;
    virtual void setup(SetupHook hook) = 0;
    virtual void on_window_event(WindowEventHook hook) = 0;

    virtual Result<std::unique_ptr<BuiltApp>> build(Context context) = 0;
};

// The backend's builder; each backend library (quor_backend) defines it.
std::unique_ptr<Builder> make_builder(int argc, char** argv);

}  // namespace quor::shell
