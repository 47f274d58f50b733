#pragma once

// Where a page's command call goes once the transport has it: the capability check, then the
// plugin that owns a "plugin:<name>|<command>" name or the program's command handler.
//
// Threading: main thread.

#include "shell/command.hpp"

namespace quor::shell::gtk {

class App;

class CommandRouter {
public:
    explicit CommandRouter(App& app) : m_app(app) {}

    App& app() { return m_app; }
    // Answers the call's reply exactly once, now or later.
    void route(CommandCall& call);

private:
    App& m_app;
};

}  // namespace quor::shell::gtk
