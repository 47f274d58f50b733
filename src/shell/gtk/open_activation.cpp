/*
 * Gives the page a private script world whose scripts report to this object, and keeps what they
 * report: "press" strings go to the shared gestures object, and true or false reports set or clear
 * a timestamped activation that take_activated consumes once. The constructor registers the
 * handler in that world and connects the message signal, and the destructor undoes both,
 * disconnecting first. install is static and must be called for each content manager so that the
 * scripts exist to send these messages.
 */
#include "shell/gtk/open_activation.hpp"

#include "platform/gtk/gtk_handles.hpp"
#include "shell/gtk/window.hpp"
#include "util/embedded_resources.hpp"
#include "util/log.hpp"

#include <string_view>

namespace quor::shell::gtk {

namespace {

constexpr const char* k_world = "quor-activation";
constexpr const char* k_handler = "quorOpenActivation";
// A report older than this belongs to a window.open that asked for no window (a named window
// that exists already); the request it announced would have come with it.
constexpr std::chrono::milliseconds k_report_lasts{1000};

}  // namespace

OpenActivation::OpenActivation(WebKitUserContentManager* scripts)
    : m_scripts(platform::gtk::GObjectPtr<WebKitUserContentManager>::retain(scripts)) {
    webkit_user_content_manager_register_script_message_handler_in_world(m_scripts.get(), k_handler,
                                                                         k_world);
    // The detail after "::" repeats k_handler literally; renaming the handler means changing both,
    // or no message reaches on_message.
    m_handler_id = g_signal_connect(m_scripts.get(), "script-message-received::quorOpenActivation",
                                    G_CALLBACK(&OpenActivation::on_message), this);
}

OpenActivation::~OpenActivation() {
    // Disconnected before unregistering, so no message can reach this object once it is being
    // destroyed.
    g_signal_handler_disconnect(m_scripts.get(), m_handler_id);
    webkit_user_content_manager_unregister_script_message_handler_in_world(m_scripts.get(),
                                                                           k_handler, k_world);
}

void OpenActivation::install(WebKitUserContentManager* scripts) {
    auto activation = embedded::resource("src/shell/scripts/window_open_activation.js");
    auto announce = embedded::resource("src/shell/scripts/window_open_announce.js");
    if (!activation || !announce) {
        log_line("Failed to install the pop-up activation scripts: the executable lacks them");
        return;
    }
    // The WebKit call takes a NUL-terminated C string, so the resource is copied into a
    // std::string first.
    const std::string activation_text(*activation);
    const platform::gtk::UserScriptPtr in_world(webkit_user_script_new_for_world(
        activation_text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_world, nullptr, nullptr));
    webkit_user_content_manager_add_script(scripts, in_world.get());
    // Only the activation script runs in the private world; the announce script goes in with the
    // page scripts, in every frame.
    add_page_script(scripts, PageScript{std::string(*announce), ScriptFrames::all_frames});
}

bool OpenActivation::take_activated() {
    // The report is cleared whatever the answer. For example, a report at t followed by a request
    // at t+200 ms gives true, one at t+1500 ms gives false, and a second request with no new
    // report gives false.
    const auto at = std::exchange(m_activated_at, std::nullopt);
    return at && std::chrono::steady_clock::now() - *at <= k_report_lasts;
}

void OpenActivation::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto* self = static_cast<OpenActivation*>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    // String messages only carry press notes; any other string is ignored, and neither kind
    // touches the activation report.
    if (jsc_value_is_string(message)) {
        platform::gtk::GCharPtr text(jsc_value_to_string(message));
        if (text.get() && std::string_view(text.get()) == "press")
            self->m_gestures->note_press_seen();
        return;
    }
    // A report without activation clears an earlier one: it announces the request that follows.
    if (jsc_value_is_boolean(message) && jsc_value_to_boolean(message)) {
        self->m_activated_at = std::chrono::steady_clock::now();
    } else {
        // A value that is neither a string nor a boolean also arrives here and clears the report.
        self->m_activated_at.reset();
    }
}

}  // namespace quor::shell::gtk
