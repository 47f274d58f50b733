// The page-test host: one GTK window with one web view, driven by WebKitWebDriver, that puts the
// page scripts into its pages the way a window of the application does (the backend's own
// injection and the application's own list, order and frames of scripts).
//
//   quor-page-test-host --automation --control=<port> --proxy=<port>
//
// The test connects the other way round: the host dials 127.0.0.1:<port> and speaks JSON lines.
//   test -> host  {"id":1,"op":"setup","before":[...],"config":"{...}","sources":{...},...}
//                 {"id":3,"op":"call","body":"..."}    a function body in the top document; its
//                                                      (awaited) text is the answer's "value"
//                 {"id":4,"op":"view","dark":true,"userAgent":"...","clipboard":true}
//                 {"id":5,"op":"origin"}               where the view's top left is on the screen
//                 {"id":6,"op":"clear"}                forgets every site's stored data
//                 {"id":7,"op":"ping"}                 answers after a round trip to the page that
//                                                      runs no script
//                 {"id":8,"op":"reply","reply":3,"value":"..."}   answers a call of the page
//   host -> test  {"id":1,"installed":["src/inject/find.js",...]} / {"id":3,"value":"..."}
//                 {"id":5,"x":0,"y":0}
//                 {"event":"report","payload":"..."}   a text the page posted to quorHarness
//                 {"event":"report","payload":"...","reply":3}   one it posted to quorHarnessCall,
//                                                      which waits for its "reply"
//                 {"event":"url","url":"..."}          the view's address changed
//                 {"event":"load","url":"..."}         the view's page has loaded (its load event
//                                                      has run), or failed to
//                 {"event":"download","url":"...","suggestedFilename":"..."}
//                 {"event":"context-menu","items":4}   the view would show its own menu now
//
// A script the host runs in the page ("call") ends the page's transient user activation, as
// every script WebKitGTK's API runs does; pings and replies leave it alone, so the reports and
// answers that follow each step of a test do not take away what a click gave the page.
//
// Every host but the test's own sites (127.0.0.1) goes through the test's proxy on --proxy, which
// answers for any name over http and https (with a certificate of its own: the host takes any),
// so a page on "another site" loads what the test gives it there.

#include "app/window/page_scripts.hpp"
#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/gtk_handles.hpp"
#include "platform/gtk/response_policy.hpp"
#include "shell/gtk/window.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using nlohmann::json;
using quor::platform::gtk::GObjectPtr;
using ReplyPtr =
    quor::platform::gtk::GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A call of the page that waits for the test's answer, in the context it came from.
struct PendingCall {
    ReplyPtr reply;
    GObjectPtr<JSCContext> context;
};

constexpr const char* k_application_name = "quor-page-test-host";
constexpr const char* k_report_handler = "quorHarness";
constexpr const char* k_call_handler = "quorHarnessCall";
constexpr int k_default_width = 1280;
constexpr int k_default_height = 720;

struct Host {
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* scripts = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    GObjectPtr<GSocketConnection> control;
    GObjectPtr<GDataInputStream> input;
    // The page's calls that wait for the test's answer, by number.
    std::map<std::int64_t, PendingCall> calls;
    std::int64_t next_call = 0;
};

void send(Host& host, const json& message) {
    const std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    GError* error = nullptr;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(host.control.get()));
    if (!g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, &error)) {
        std::fprintf(stderr, "[Quor] page-test host: the test went away: %s\n", error->message);
        g_error_free(error);
        gtk_main_quit();
    }
}

// The view's own menu is reported, not shown: an open menu holds the pointer, and the clicks of
// the next steps would close it instead of reaching the page.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    send(*static_cast<Host*>(data),
         {{"event", "context-menu"}, {"items", webkit_context_menu_get_n_items(menu)}});
    return TRUE;
}

void on_context_menu_dismissed(WebKitWebView*, gpointer data) {
    send(*static_cast<Host*>(data), {{"event", "context-menu-dismissed"}});
}

json view_origin(Host& host) {
    GtkWidget* view = GTK_WIDGET(host.view);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(view, host.window, 0, 0, &x, &y);
    int left = 0;
    int top = 0;
    gdk_window_get_origin(gtk_widget_get_window(host.window), &left, &top);
    return {{"x", left + x}, {"y", top + y}};
}

// A pop-up the page opens gets a window of its own, as in the application, and goes when the page
// closes it.
void on_popup_ready(WebKitWebView* popup, gpointer) {
    gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(popup)));
}

void on_popup_close(WebKitWebView* popup, gpointer) {
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(popup)));
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer) {
    GtkWidget* popup = webkit_web_view_new_with_related_view(view);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), popup);
    g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_popup_ready), nullptr);
    g_signal_connect(popup, "close", G_CALLBACK(on_popup_close), nullptr);
    return popup;
}

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    send(*static_cast<Host*>(data), {{"event", "url"}, {"url", uri ? uri : ""}});
}

// WebDriver does not wait for loads here (the session's page load strategy is "none": a test may
// act in a frame while the top page still loads), so the test waits for this instead.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    send(*static_cast<Host*>(data), {{"event", "load"}, {"url", uri ? uri : ""}});
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    quor::platform::gtk::GCharPtr text(jsc_value_to_string(value));
    send(*static_cast<Host*>(data),
         {{"event", "report"}, {"payload", text.get() ? text.get() : ""}});
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer data) {
    auto& host = *static_cast<Host*>(data);
    quor::platform::gtk::GCharPtr text(jsc_value_to_string(value));
    const std::int64_t number = ++host.next_call;
    host.calls[number] = {ReplyPtr(webkit_script_message_reply_ref(reply)),
                          GObjectPtr<JSCContext>::retain(jsc_value_get_context(value))};
    send(host, {{"event", "report"}, {"payload", text.get() ? text.get() : ""}, {"reply", number}});
    return TRUE;
}

json answer_call(Host& host, const json& message) {
    const auto found = host.calls.find(message["reply"].get<std::int64_t>());
    if (found == host.calls.end()) return {{"error", "no such call"}};
    const PendingCall call = std::move(found->second);
    host.calls.erase(found);
    const std::string text = message["value"].get<std::string>();
    auto value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string(call.context.get(), text.c_str()));
    webkit_script_message_reply_return_value(call.reply.get(), value.get());
    return json::object();
}

// Downloads are reported with the name the page suggested (as a download attribute, or with the
// mark of a download the page asked for) and then dropped: the page tests look at what the page
// asked for, not at files.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = webkit_uri_request_get_uri(request);
    const auto chosen = quor::platform::gtk::marked_download_name(uri);
    const std::string name = chosen && !chosen->empty() ? *chosen : (suggested ? suggested : "");
    send(*static_cast<Host*>(data),
         {{"event", "download"}, {"url", uri}, {"suggestedFilename", name}});
    webkit_download_cancel(download);
    return TRUE;
}

// Responses as a window of the application decides them: saved rather than shown when the
// application would save them.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    return quor::platform::gtk::download_unshowable_response(
               WEBKIT_RESPONSE_POLICY_DECISION(decision))
               ? TRUE
               : FALSE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Host*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, k_application_name);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void set_dark(bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

void apply_view_options(Host& host, const json& message) {
    WebKitSettings* settings = webkit_web_view_get_settings(host.view);
    if (message.contains("dark")) set_dark(message["dark"].get<bool>());
    if (message.contains("userAgent")) {
        const auto& agent = message["userAgent"];
        webkit_settings_set_user_agent(
            settings, agent.is_string() ? agent.get<std::string>().c_str() : nullptr);
    }
    if (message.contains("clipboard")) {
        webkit_settings_set_javascript_can_access_clipboard(settings,
                                                            message["clipboard"].get<bool>());
    }
}

// Replaces the view's scripts: the test's own stand-ins first (every frame), then the page
// scripts exactly as a window of the application gets them.
json setup(Host& host, const json& message) {
    // Calls left unanswered belong to documents that are gone by the next page.
    host.calls.clear();
    webkit_user_content_manager_remove_all_scripts(host.scripts);
    for (const auto& source : message["before"]) {
        quor::shell::gtk::add_page_script(
            host.scripts, {source.get<std::string>(), quor::shell::ScriptFrames::all_frames});
    }
    json installed = json::array();
    const json& sources = message["sources"];
    auto scripts =
        quor::window_page_scripts(quor::configuration_script(message["config"].get<std::string>()),
                                  message["enableFind"].get<bool>(),
                                  [&](std::string_view resource) -> std::optional<std::string> {
                                      auto found = sources.find(std::string(resource));
                                      if (found == sources.end()) return std::nullopt;
                                      installed.push_back(resource);
                                      return found->get<std::string>();
                                  });
    for (const auto& script : scripts) quor::shell::gtk::add_page_script(host.scripts, script);

    std::vector<std::string> languages = message["languages"].get<std::vector<std::string>>();
    std::vector<const char*> list;
    for (const auto& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(host.context, list.data());
    apply_view_options(host, message);
    gtk_window_resize(GTK_WINDOW(host.window), message["width"].get<int>(),
                      message["height"].get<int>());
    return {{"installed", installed}};
}

struct Evaluation {
    Host* host;
    json id;
};

// A function body run in the top document's main world; the text it returns (or its promise's) is
// the answer.
void on_called(GObject* view, GAsyncResult* result, gpointer data) {
    auto* evaluation = static_cast<Evaluation*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    json reply = {{"id", evaluation->id}};
    if (value) {
        if (jsc_value_is_string(value)) {
            quor::platform::gtk::GCharPtr text(jsc_value_to_string(value));
            reply["value"] = text.get();
        }
        g_object_unref(value);
    }
    if (error) {
        reply["error"] = error->message;
        g_error_free(error);
    }
    send(*evaluation->host, reply);
    delete evaluation;
}

void on_pinged(GObject* view, GAsyncResult* result, gpointer data) {
    auto* evaluation = static_cast<Evaluation*>(data);
    webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    send(*evaluation->host, {{"id", evaluation->id}});
    delete evaluation;
}

void on_cleared(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* evaluation = static_cast<Evaluation*>(data);
    GError* error = nullptr;
    json reply = {{"id", evaluation->id}};
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                  &error)) {
        reply["error"] = error->message;
        g_error_free(error);
    }
    send(*evaluation->host, reply);
    delete evaluation;
}

void handle(Host& host, const std::string& line) {
    const json message = json::parse(line, nullptr, false);
    if (!message.is_object() || !message.contains("op")) {
        std::fprintf(stderr, "[Quor] page-test host: unreadable request %s\n", line.c_str());
        return;
    }
    const std::string op = message["op"].get<std::string>();
    if (op == "setup") {
        json reply = setup(host, message);
        reply["id"] = message["id"];
        send(host, reply);
    } else if (op == "call") {
        const std::string body = message["body"].get<std::string>();
        webkit_web_view_call_async_javascript_function(host.view, body.c_str(), -1, nullptr,
                                                       nullptr, nullptr, nullptr, on_called,
                                                       new Evaluation{&host, message["id"]});
    } else if (op == "clear") {
        // Each page of a test starts with no stored data, as in a fresh browser context.
        webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(host.context),
                                          WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                          new Evaluation{&host, message["id"]});
    } else if (op == "ping") {
        // Asks the page's process a question that runs no script: its answer comes after every
        // message the page posted before.
        webkit_web_view_can_execute_editing_command(host.view, WEBKIT_EDITING_COMMAND_COPY, nullptr,
                                                    on_pinged,
                                                    new Evaluation{&host, message["id"]});
    } else if (op == "reply") {
        json reply = answer_call(host, message);
        reply["id"] = message["id"];
        send(host, reply);
    } else if (op == "origin") {
        json reply = view_origin(host);
        reply["id"] = message["id"];
        send(host, reply);
    } else if (op == "view") {
        apply_view_options(host, message);
        send(host, {{"id", message["id"]}});
    } else {
        send(host, {{"id", message["id"]}, {"error", "unknown op " + op}});
    }
}

void read_next(Host& host);

void on_line(GObject* stream, GAsyncResult* result, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    GError* error = nullptr;
    gsize length = 0;
    char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(stream), result,
                                                           &length, &error);
    if (!line) {
        // The test closed its end: the session is over.
        if (error) g_error_free(error);
        gtk_main_quit();
        return;
    }
    handle(host, std::string(line, length));
    g_free(line);
    read_next(host);
}

void read_next(Host& host) {
    g_data_input_stream_read_line_async(host.input.get(), G_PRIORITY_DEFAULT, nullptr, on_line,
                                        &host);
}

bool connect_control(Host& host, int port) {
    GError* error = nullptr;
    auto client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
    GSocketConnection* connection = g_socket_client_connect_to_host(
        client.get(), "127.0.0.1", static_cast<guint16>(port), nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "[Quor] page-test host: no test on port %d: %s\n", port,
                     error->message);
        g_error_free(error);
        return false;
    }
    host.control = GObjectPtr<GSocketConnection>::adopt(connection);
    host.input = GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
    read_next(host);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    bool automation = false;
    int port = 0;
    int proxy_port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--automation") automation = true;
        if (arg.rfind("--control=", 0) == 0) port = std::atoi(arg.c_str() + 10);
        if (arg.rfind("--proxy=", 0) == 0) proxy_port = std::atoi(arg.c_str() + 8);
    }
    if (port <= 0 || proxy_port <= 0) {
        std::fprintf(stderr, "usage: %s --automation --control=<port> --proxy=<port>\n", argv[0]);
        return 2;
    }

    Host host;
    host.context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_automation_allowed(host.context, automation);
    g_signal_connect(host.context, "automation-started", G_CALLBACK(on_automation_started), &host);
    g_signal_connect(host.context, "download-started", G_CALLBACK(on_download_started), &host);
    // Other hosts reach the test's proxy, never the network; their certificates are the proxy's.
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(host.context);
    const char* local[] = {"127.0.0.1", "localhost", nullptr};
    const std::string proxy_uri = "http://127.0.0.1:" + std::to_string(proxy_port);
    const quor::platform::gtk::ProxySettingsPtr proxy(
        webkit_network_proxy_settings_new(proxy_uri.c_str(), local));
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           proxy.get());
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);

    host.scripts = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(host.scripts, k_report_handler);
    g_signal_connect(host.scripts, "script-message-received::quorHarness", G_CALLBACK(on_report),
                     &host);
    webkit_user_content_manager_register_script_message_handler_with_reply(host.scripts,
                                                                           k_call_handler, nullptr);
    g_signal_connect(host.scripts, "script-message-with-reply-received::quorHarnessCall",
                     G_CALLBACK(on_call), &host);
    WebKitSettings* settings = webkit_settings_new();
    // As in the application's windows: pages open their sign-in windows from script.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    host.view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", host.context, "user-content-manager", host.scripts,
        "settings", settings, "is-controlled-by-automation", automation, nullptr));
    g_object_unref(settings);
    g_signal_connect(host.view, "notify::uri", G_CALLBACK(on_uri_changed), &host);
    g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
    g_signal_connect(host.view, "context-menu", G_CALLBACK(on_context_menu), &host);
    g_signal_connect(host.view, "create", G_CALLBACK(on_create), &host);
    g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(host.view, "context-menu-dismissed", G_CALLBACK(on_context_menu_dismissed),
                     &host);

    host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(host.window), k_application_name);
    gtk_window_set_default_size(GTK_WINDOW(host.window), k_default_width, k_default_height);
    gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
    g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(host.window);
    gtk_window_present(GTK_WINDOW(host.window));
    gtk_widget_grab_focus(GTK_WIDGET(host.view));

    if (!connect_control(host, port)) return 1;
    gtk_main();
    return 0;
}
