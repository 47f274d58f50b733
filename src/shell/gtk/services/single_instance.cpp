#include "shell/gtk/services/single_instance.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "shell/gtk/activation.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <cctype>

namespace quor::shell::gtk {

std::string application_bus_name(const std::string& identifier) {
    if (g_application_id_is_valid(identifier.c_str())) return identifier;
    // Elements of letters, digits, '_' and '-', none starting with a digit, at least two of them.
    std::string name;
    bool element_start = true;
    for (const char character : identifier) {
        const auto c = static_cast<unsigned char>(character);
        if (c == '.') {
            if (element_start) continue;  // no empty elements
            name += '.';
            element_start = true;
            continue;
        }
        if (element_start && std::isdigit(c)) name += '_';
        name += std::isalnum(c) || c == '_' || c == '-' ? static_cast<char>(c) : '_';
        element_start = false;
    }
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (name.find('.') == std::string::npos) name = "app." + (name.empty() ? "quor" : name);
    if (name.size() > 255) name.resize(255);
    return name;
}

SingleInstance::SingleInstance(const std::string& identifier) {
    const auto bus_name = application_bus_name(identifier);
    m_application = platform::gtk::GObjectPtr<GApplication>::adopt(g_application_new(
        bus_name.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                         G_APPLICATION_SEND_ENVIRONMENT)));
    g_signal_connect(m_application.get(), "command-line", G_CALLBACK(on_command_line), this);
    platform::gtk::GErrorHolder error;
    if (!g_application_register(m_application.get(), nullptr, error.out())) {
        log_line("Failed to register {} as the single instance: {}; running unregistered", bus_name,
                 error.error_text());
        return;
    }
    // GApplication falls back to an unregistered instance when there is no session bus.
    if (!g_application_get_dbus_connection(m_application.get())) {
        log_line("No session bus: {} runs as a single unregistered instance", bus_name);
        return;
    }
    m_later_launch = g_application_get_is_remote(m_application.get()) != FALSE;
}

SingleInstance::~SingleInstance() {
    if (m_application) g_signal_handlers_disconnect_by_data(m_application.get(), this);
}

int SingleInstance::hand_over(int argc, char** argv) {
    QUOR_MAIN_THREAD_ONLY();
    // As a remote instance, run() sends the command line with the working directory and answers
    // the running instance's status.
    return g_application_run(m_application.get(), argc, argv);
}

int SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<SingleInstance*>(data);
    // Our own launch comes through here only if run() is called on the primary; nothing to do.
    if (!g_application_command_line_get_is_remote(line)) return 0;
    std::vector<std::string> args;
    int argc = 0;
    const platform::gtk::GStrvPtr argv(g_application_command_line_get_arguments(line, &argc));
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv.get()[i]);
    const gchar* cwd = g_application_command_line_get_cwd(line);
    // The launcher's proof that the user asked (its environment came along): the window the
    // running instance brings forward uses it.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const gchar* token = g_application_command_line_getenv(line, name)) {
            hand_activation_token(token);
            break;
        }
    }
    if (self->m_handler) self->m_handler(args, cwd ? cwd : "");
    return 0;
}

}  // namespace quor::shell::gtk
