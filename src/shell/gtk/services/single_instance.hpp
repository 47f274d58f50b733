#pragma once

// One running instance per application identifier: the first launch owns the identifier's name on
// the session bus; a later launch hands its arguments and working directory to it over the bus
// and ends with status 0.
//
// Threading: main thread only. The hand-over arrives on the main thread, from the main loop.

#include "platform/gtk/glib_handles.hpp"
#include "shell/plugins.hpp"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace quor::shell::gtk {

// The bus name for an application identifier: the identifier where the bus accepts it, otherwise
// the same identifier with the characters the bus refuses replaced.
std::string application_bus_name(const std::string& identifier);

class SingleInstance {
  public:
    using Handler =
        std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

    // Registers the identifier on the session bus. Without a bus this process runs as the one,
    // unregistered instance and says so in one log line.
    explicit SingleInstance(const std::string& identifier);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another process is the running instance: this one must hand over and end.
    bool is_later_launch() const { return m_later_launch; }
    // Sends this launch's arguments (and the working directory) to the running instance; answers
    // the exit status for this process (0 once the running instance has taken them).
    int hand_over(int argc, char** argv);
    // Later launches are handed to `handler` from now on.
    void on_later_launch(Handler handler) { m_handler = std::move(handler); }

  private:
    static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self);

    platform::gtk::GObjectPtr<GApplication> m_application;
    bool m_later_launch = false;
    Handler m_handler;
};

}  // namespace quor::shell::gtk
