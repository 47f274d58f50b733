#include "shell/gtk/transport.hpp"

#include "platform/gtk/gtk_handles.hpp"
#include "shell/gtk/app.hpp"
#include "shell/gtk/window.hpp"
#include "util/embedded_resources.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <nlohmann/json.hpp>

namespace quor::shell::gtk {

namespace {

constexpr const char* k_world = "quor-bridge";
constexpr const char* k_handler = "quorBridge";

// Sends one answer to the bridge as a JSON text; main thread.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const nlohmann::json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto js =
        platform::gtk::GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, js.get());
}

nlohmann::json rejection(const nlohmann::json& id, const std::string& error) {
    return {{"id", id}, {"ok", false}, {"error", error}};
}

}  // namespace

Transport::Transport(App& app, WebKitUserContentManager* scripts)
    : m_app(app), m_scripts(platform::gtk::GObjectPtr<WebKitUserContentManager>::retain(scripts)) {
    QUOR_MAIN_THREAD_ONLY();
    webkit_user_content_manager_register_script_message_handler_with_reply(m_scripts.get(),
                                                                           k_handler, k_world);
    m_handler_id =
        g_signal_connect(m_scripts.get(), "script-message-with-reply-received::quorBridge",
                         G_CALLBACK(&Transport::on_message), this);
}

Transport::~Transport() {
    QUOR_MAIN_THREAD_ONLY();
    g_signal_handler_disconnect(m_scripts.get(), m_handler_id);
    webkit_user_content_manager_unregister_script_message_handler_in_world(m_scripts.get(),
                                                                           k_handler, k_world);
}

void Transport::install_bridge(WebKitUserContentManager* scripts) {
    QUOR_MAIN_THREAD_ONLY();
    auto source = embedded::resource("src/shell/scripts/transport_bridge.js");
    if (!source) {
        log_line("Failed to install the command bridge: the executable carries no bridge script");
        return;
    }
    const std::string text(*source);
    const platform::gtk::UserScriptPtr script(webkit_user_script_new_for_world(
        text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_world, nullptr, nullptr));
    webkit_user_content_manager_add_script(scripts, script.get());
}

void Transport::identify_window(WebKitWebView* view, const std::string& token,
                                std::size_t max_argument_bytes) {
    QUOR_MAIN_THREAD_ONLY();
    const std::string script =
        "globalThis.quorBridgeMaxBytes = " + std::to_string(max_argument_bytes) +
        ";\nglobalThis.quorBridgeWindow = " + nlohmann::json(token).dump() +
        ";\nif (typeof quorBridgeWindowKnown === 'function') quorBridgeWindowKnown();";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, k_world, nullptr, nullptr,
                                        nullptr, nullptr);
}

gboolean Transport::on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<Transport*>(self)->handle(message, reply);
    return TRUE;
}

struct Transport::Message {
    nlohmann::json id;
    std::string command;
    std::string origin;
    std::string window_token;
    bool user_activation = false;
    // The message as it came, and the arguments in it as a JSON text, read only once the call has
    // passed the checks.
    platform::gtk::GCharPtr text;
    std::string_view args_text;
    // The bytes of the arguments: of `args_text`, or those the bridge withheld for their size.
    std::size_t size = 0;
};

namespace {

// A call's head names a command, an origin and a window; anything longer is no head of the bridge.
constexpr std::size_t k_max_head_bytes = std::size_t{64} * 1024;

}  // namespace

// Reads the head of a message, not its arguments: those are read after the checks (see
// transport_bridge.js for the layout). The error is the bridge's answer to a message it cannot
// read.
Result<Transport::Message> Transport::parse_message(JSCValue* message) {
    if (!jsc_value_is_string(message)) return unexpected("A command message must be a JSON text");
    Message parsed;
    parsed.text = platform::gtk::GCharPtr(jsc_value_to_string(message));
    const std::string_view text_view(parsed.text.get() ? parsed.text.get() : "");
    const std::size_t head_end = text_view.find('\n');
    const std::string_view head_text = text_view.substr(0, head_end);
    if (head_text.size() > k_max_head_bytes) return unexpected("A command message is malformed");
    const auto head = nlohmann::json::parse(head_text, nullptr, false);
    if (!head.is_object() || !head.contains("id") || !head["id"].is_number() ||
        !head.contains("cmd") || !head["cmd"].is_string() || !head.contains("origin") ||
        !head["origin"].is_string() || !head.contains("window") || !head["window"].is_string()) {
        return unexpected("A command message is malformed");
    }
    parsed.id = head["id"];
    parsed.command = head["cmd"].get<std::string>();
    parsed.origin = head["origin"].get<std::string>();
    parsed.window_token = head["window"].get<std::string>();
    parsed.user_activation = head.contains("activation") && head["activation"].is_boolean() &&
                             head["activation"].get<bool>();
    if (head_end == std::string_view::npos) {
        if (!head.contains("withheld") || !head["withheld"].is_number_unsigned()) {
            return unexpected("A command message is malformed");
        }
        parsed.size = head["withheld"].get<std::size_t>();
    } else {
        parsed.args_text = text_view.substr(head_end + 1);
        parsed.size = parsed.args_text.size();
    }
    return parsed;
}

void Transport::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
    QUOR_MAIN_THREAD_ONLY();
    JSCContext* context = jsc_value_get_context(message);
    auto parsed = parse_message(message);
    if (!parsed) {
        webkit_script_message_reply_return_error_message(reply, parsed.error().c_str());
        return;
    }
    dispatch(std::move(*parsed), reply, context);
}

void Transport::dispatch(Message request, WebKitScriptMessageReply* reply, JSCContext* context) {
    QUOR_MAIN_THREAD_ONLY();
    const nlohmann::json id = request.id;
    const auto window = m_app.window_of_bridge(request.window_token);
    if (!window) {
        answer(reply, context, rejection(id, shell::k_window_closed));
        return;
    }
    const std::string command = request.command;
    // A caller that may not use the command is refused before its arguments cost anything.
    if (auto allowed = m_app.check_command(
            command, Caller{window->label(), request.origin, request.user_activation});
        !allowed) {
        answer(reply, context, rejection(id, allowed.error()));
        return;
    }
    // Quitting and closing are answered at once, so they hold nothing; refusing them because the
    // page keeps other calls waiting would leave its user no way out.
    const bool exit_command = m_app.is_exit_command(command);
    const auto& waiting = window->waiting_calls();
    if (!exit_command && waiting->load() >= k_max_pending) {
        answer(reply, context, rejection(id, "Too many commands are waiting for a reply"));
        return;
    }
    // The text's size stands for what the call keeps until its reply: its parsed arguments.
    CallBudget::Share share;
    // Exit commands hold nothing while they wait, but their arguments too are read only within the
    // budget.
    if (!exit_command || request.size > m_app.call_budget().max_bytes()) {
        auto taken = m_app.call_budget().take(request.size, command);
        if (!taken) {
            answer(reply, context, rejection(id, taken.error()));
            return;
        }
        share = std::move(*taken);
    }
    auto args = nlohmann::json::parse(request.args_text, nullptr, false);
    request.text = platform::gtk::GCharPtr();
    if (args.is_discarded()) {
        answer(reply, context, rejection(id, "A command message is malformed"));
        return;
    }

    CommandCall call;
    call.name = command;
    call.args = std::move(args);
    call.origin = std::move(request.origin);
    call.label = window->label();
    call.user_activation = request.user_activation;
    call.window = window;

    // The reply may come from a worker; the page gets it from the main thread. The references are
    // held by hand, not by handles: the last copy of `deliver` may be let go on a worker, and
    // WebKit's objects are released on the main thread only, once the answer is sent.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    ++*waiting;
    auto held = std::make_shared<CallBudget::Share>(std::move(share));
    auto deliver = [reply, context, id, waiting, held](nlohmann::json value) {
        answer(reply, context, value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
        --*waiting;
        *held = CallBudget::Share();
    };
    MainThread& main = m_app.main_thread();
    call.reply = CommandReply(call.name, [&main, deliver, id](bool ok, nlohmann::json value) {
        nlohmann::json answer =
            ok ? nlohmann::json{{"id", id}, {"ok", true}, {"value", std::move(value)}}
               : rejection(id, value.is_string() ? value.get<std::string>() : value.dump());
        if (main.is_current()) {
            deliver(std::move(answer));
        } else {
            // When the loop has ended there is no page left to answer.
            (void)main.post([deliver, answer = std::move(answer)] { deliver(answer); });
        }
    });
    m_app.route_command(std::move(call));
}

}  // namespace quor::shell::gtk
