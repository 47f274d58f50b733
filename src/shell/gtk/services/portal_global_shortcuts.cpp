/*
 * Binds system-wide shortcuts through the desktop portal's GlobalShortcuts interface. create()
 * probes the portal on the main thread before the plugin exists, and the constructor subscribes to
 * the Activated and Deactivated signals. register_shortcut moves to the main thread. The first
 * registration asks for a session, and once its handle arrives, every recorded shortcut is bound
 * in one call; later registrations bind the whole list again. Each portal request is a Pending
 * entry whose Response signal runs a static handler, and shortcut signals are matched by session
 * and shortcut id before `m_handler` runs.
 */
#include "shell/gtk/services/portal_global_shortcuts.hpp"

#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/services/global_shortcut.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace quor::shell::gtk {

using platform::gtk::BusRegistration;
using platform::gtk::GObjectPtr;

namespace {

constexpr const char* k_portal = "org.freedesktop.portal.Desktop";
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* k_interface = "org.freedesktop.portal.GlobalShortcuts";
// How long the start-up waits for the portal to say whether it offers global shortcuts.
constexpr int k_probe_timeout_ms = 5000;

// The portal names a request's object after the caller's unique bus name (":1.42" -> "1_42").
std::string request_path(GDBusConnection* bus, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(bus);
    sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    // With the unique name ":1.42" and the token "quor1", this gives
    // "/org/freedesktop/portal/desktop/request/1_42/quor1", the path the Response signal comes
    // from.
    return fmt::format("{}/request/{}/{}", k_portal_path, sender, token);
}

}  // namespace

Result<std::string> portal_trigger(const Shortcut& shortcut) {
    // These modifier spellings make the text the portal takes; an empty result means the key has
    // no name and becomes the error below.
    auto trigger = shortcut_text(shortcut, {"CTRL+", "ALT+", "SHIFT+", "LOGO+"});
    if (!trigger) {
        return unexpected(fmt::format("The key {} has no name a desktop binds", shortcut.key));
    }
    return *trigger;
}

// The address of an entry is the user data of its Response subscription, so the entry must stay in
// m_pending until the signal has been handled.
struct PortalGlobalShortcutPlugin::Pending {
    PortalGlobalShortcutPlugin* plugin;
    ResponseHandler handler;
    BusRegistration response;
};

PortalGlobalShortcutPlugin::PortalGlobalShortcutPlugin(shell::App& app, MainThread& main_thread,
                                                       GlobalShortcutHandler handler,
                                                       GObjectPtr<GDBusConnection> bus)
    : m_app(app),
      m_main_thread(main_thread),
      m_handler(std::move(handler)),
      m_bus(std::move(bus)),
      m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    // Both signals go to on_shortcut_signal with `this` as data; this matches sender and path
    // only, so sessions are filtered in the handler.
    for (auto [signal, registration] :
         {std::pair{"Activated", &m_activated}, std::pair{"Deactivated", &m_deactivated}}) {
        *registration =
            BusRegistration(BusRegistration::Kind::signal_subscription, m_bus.get(),
                            g_dbus_connection_signal_subscribe(
                                m_bus.get(), k_portal, k_interface, signal, k_portal_path, nullptr,
                                G_DBUS_SIGNAL_FLAGS_NONE,
                                &PortalGlobalShortcutPlugin::on_shortcut_signal, this, nullptr));
    }
}

Result<std::unique_ptr<PortalGlobalShortcutPlugin>> PortalGlobalShortcutPlugin::create(
    shell::App& app, MainThread& main_thread, GlobalShortcutHandler handler) {
    // The probe runs synchronously on the main thread, so it can hold that thread for up to
    // k_probe_timeout_ms.
    auto made =
        main_thread.query<GObjectPtr<GDBusConnection>>([]() -> Result<GObjectPtr<GDBusConnection>> {
            const auto unavailable = [](const std::string& why) {
                return unexpected(fmt::format(
                    "Global shortcuts are unavailable on Wayland without the GlobalShortcuts "
                    "portal ({})",
                    why));
            };
            // One GError serves both synchronous calls; g_clear_error resets it to null after each
            // failure.
            GError* error = nullptr;
            auto bus = GObjectPtr<GDBusConnection>::adopt(
                g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
            if (!bus) {
                std::string why = error ? error->message : "no session bus";
                g_clear_error(&error);
                return unavailable(why);
            }
            // Reading the interface's "version" property only proves the portal offers
            // GlobalShortcuts; the value itself is dropped below.
            GVariant* version = g_dbus_connection_call_sync(
                bus.get(), k_portal, k_portal_path, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", k_interface, "version"), G_VARIANT_TYPE("(v)"),
                G_DBUS_CALL_FLAGS_NONE, k_probe_timeout_ms, nullptr, &error);
            if (!version) {
                std::string why = error ? error->message : "no answer";
                g_clear_error(&error);
                return unavailable(why);
            }
            g_variant_unref(version);
            return bus;
        });
    if (!made) return unexpected(made.error());
    std::unique_ptr<PortalGlobalShortcutPlugin> plugin(
        new PortalGlobalShortcutPlugin(app, main_thread, std::move(handler), std::move(*made)));
    return plugin;
}

PortalGlobalShortcutPlugin::~PortalGlobalShortcutPlugin() {
    // Calls still in flight finish with G_IO_ERROR_CANCELLED, which their callback does not log.
    g_cancellable_cancel(m_cancellable.get());
    m_pending.clear();
    // A session is closed only if the portal made one and the bus is still open; the call is sent
    // without waiting for an answer.
    if (!m_session.empty() && !g_dbus_connection_is_closed(m_bus.get())) {
        g_dbus_connection_call(m_bus.get(), k_portal, m_session.c_str(),
                               "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
}

Result<void> PortalGlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
    return m_main_thread.query<void>([this, shortcut] { return add_here(shortcut); });
}

Result<void> PortalGlobalShortcutPlugin::add_here(const Shortcut& shortcut) {
    QUOR_MAIN_THREAD_ONLY();
    QUOR_TRY(trigger, portal_trigger(shortcut));
    // A shortcut equal to one already recorded is refused before anything reaches the portal.
    for (const auto& bound : m_shortcuts) {
        if (bound.shortcut == shortcut) {
            return unexpected(fmt::format("The shortcut {} is registered already", *trigger));
        }
    }
    // Entries are only ever appended, so ids stay unique: the first is "shortcut-1" and the third
    // "shortcut-3".
    m_shortcuts.push_back(
        Bound{fmt::format("shortcut-{}", m_shortcuts.size() + 1), shortcut, std::move(*trigger)});
    // The portal binds a session's shortcuts in one call: all of them once the session is there.
    if (!m_session_asked) {
        create_session();
    } else if (!m_session.empty()) {
        bind_shortcuts();
    }
    return {};
}

void PortalGlobalShortcutPlugin::request(const char* method, GVariant* parameters,
                                         const std::string& token, ResponseHandler on_response) {
    auto pending = std::make_unique<Pending>(Pending{this, on_response, {}});
    // Subscribed before the call: the portal may answer before the call returns.
    pending->response = BusRegistration(
        BusRegistration::Kind::signal_subscription, m_bus.get(),
        g_dbus_connection_signal_subscribe(
            m_bus.get(), k_portal, "org.freedesktop.portal.Request", "Response",
            request_path(m_bus.get(), token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* answer, gpointer data) {
                QUOR_MAIN_THREAD_ONLY();
                auto* answered = static_cast<Pending*>(data);
                auto* self = answered->plugin;
                guint32 response = 2;
                GVariant* results = nullptr;
                g_variant_get(answer, "(u@a{sv})", &response, &results);
                // The handler is copied first because erasing the entry destroys `answered`, and
                // its subscription with it.
                const ResponseHandler handler = answered->handler;
                // Each request answers once.
                std::erase_if(self->m_pending,
                              [&](const auto& entry) { return entry.get() == answered; });
                handler(self, response, results);
                g_variant_unref(results);
            },
            pending.get(), nullptr));
    m_pending.push_back(std::move(pending));
    // The reply only names the request object; the real answer is the Response signal subscribed
    // above. The callback gets no plugin pointer, so it can run after the plugin is gone.
    g_dbus_connection_call(
        m_bus.get(), k_portal, k_portal_path, k_interface, method, parameters,
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                g_variant_unref(reply);
                return;
            }
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                log_line("The GlobalShortcuts portal refused a call: {}", error->message);
            }
            g_error_free(error);
            (void)data;
        },
        nullptr);
}

void PortalGlobalShortcutPlugin::create_session() {
    m_session_asked = true;
    // Every request takes a fresh token from one counter ("quor1" for the session, "quor2" for the
    // first bind), so request paths never collide.
    const std::string token = fmt::format("quor{}", ++m_tokens);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(token.c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), token,
            &PortalGlobalShortcutPlugin::on_session_created);
}

void PortalGlobalShortcutPlugin::on_session_created(PortalGlobalShortcutPlugin* self,
                                                    guint32 response, GVariant* results) {
    const gchar* session = nullptr;
    // Anything other than 0, or an answer without a session handle, leaves m_session empty.
    if (response != 0 || !g_variant_lookup(results, "session_handle", "&s", &session)) {
        log_line("The GlobalShortcuts portal made no session for the shortcuts (response {})",
                 response);
        return;
    }
    // "&s" borrows the string from `results`, so it is copied before the caller unrefs them.
    self->m_session = session;
    self->bind_shortcuts();
}

void PortalGlobalShortcutPlugin::bind_shortcuts() {
    const std::string token = fmt::format("quor{}", ++m_tokens);
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    // Every recorded shortcut is sent on each bind, since the portal takes a session's shortcuts
    // in one call.
    for (const auto& bound : m_shortcuts) {
        GVariantBuilder details;
        g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&details, "{sv}", "description",
                              g_variant_new_string("Show or hide the application"));
        g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                              g_variant_new_string(bound.trigger.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", bound.id.c_str(), &details);
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", m_session.c_str(), &shortcuts, "", &options), token,
            &PortalGlobalShortcutPlugin::on_bound);
}

void PortalGlobalShortcutPlugin::on_bound(PortalGlobalShortcutPlugin*, guint32 response,
                                          GVariant*) {
    // 1: the user declined; 2: the desktop failed.
    if (response != 0) {
        log_line(
            "The desktop did not bind the global shortcut through the GlobalShortcuts "
            "portal (response {})",
            response);
    }
}

void PortalGlobalShortcutPlugin::on_shortcut_signal(GDBusConnection*, const gchar*, const gchar*,
                                                    const gchar*, const gchar* signal,
                                                    GVariant* parameters, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<PortalGlobalShortcutPlugin*>(data);
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    guint64 timestamp = 0;
    // The signal carries the session, the shortcut id, a timestamp and options; only the first two
    // are used.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
    // Signals for another session are dropped, and so is every signal before the session exists,
    // when m_session is empty.
    if (self->m_session != session || !self->m_handler) return;
    // Only Activated and Deactivated are subscribed, so anything that is not Activated is a
    // release.
    const auto state =
        std::string_view(signal) == "Activated" ? ShortcutState::pressed : ShortcutState::released;
    for (const auto& bound : self->m_shortcuts) {
        if (bound.id != id) continue;
        // The handler may be what ends the plugin: it works on a copy.
        auto handler = self->m_handler;
        // The shortcut is copied as well, because m_shortcuts may be gone once the handler
        // returns.
        const Shortcut shortcut = bound.shortcut;
        handler(self->m_app, shortcut, state);
        return;
    }
}

}  // namespace quor::shell::gtk
