#include "shell/gtk/services/engine_road.hpp"

#include "platform/gtk/glib_handles.hpp"

namespace quor::shell::gtk {

using platform::gtk::GVariantPtr;

namespace {

// A service keeps far fewer notifications on screen; calls never answered or a service that never
// reports closes must not make these grow for ever: the oldest go first (serials and ids only
// grow).
constexpr std::size_t k_max_followed = 256;

void trim(std::set<guint32>& kept) {
    while (kept.size() > k_max_followed) kept.erase(kept.begin());
}

// What the engine's notifications need from the service: their body and the default action, whose
// report is the click the site's worker hears.
GVariant* engine_capabilities() {
    const gchar* capabilities[] = {"body", "actions", nullptr};
    return g_variant_new("(^as)", capabilities);
}

bool is_call_to_service(GDBusMessage* message, const char* member) {
    // The engine may address the service by its unique name: the call is known by what it calls.
    return g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
           g_strcmp0(g_dbus_message_get_interface(message), k_notification_service) == 0 &&
           g_strcmp0(g_dbus_message_get_path(message), k_notification_path) == 0 &&
           g_strcmp0(g_dbus_message_get_member(message), member) == 0;
}

// The filter owns the message it is given and the one it returns.
GDBusMessage* replaced(GDBusMessage* original, GDBusMessage* copy) {
    if (copy == nullptr) return original;
    g_object_unref(original);
    return copy;
}

}  // namespace

EngineRoad::~EngineRoad() {
    if (m_filter != 0) {
        g_dbus_connection_remove_filter(m_bus, m_filter);
        g_object_unref(m_bus);
    }
}

void EngineRoad::attach(GDBusConnection* bus) {
    if (m_filter != 0) return;
    m_bus = G_DBUS_CONNECTION(g_object_ref(bus));
    // The filter may still be running on the bus's thread when it is removed: it holds the road
    // until the connection lets go of it.
    m_filter = g_dbus_connection_add_filter(
        bus, &EngineRoad::filter, new std::shared_ptr<EngineRoad>(shared_from_this()),
        [](gpointer data) { delete static_cast<std::shared_ptr<EngineRoad>*>(data); });
}

bool EngineRoad::take(guint32 id) {
    std::lock_guard lock(m_mutex);
    return m_ids.erase(id) > 0;
}

bool EngineRoad::knows(guint32 id) {
    std::lock_guard lock(m_mutex);
    return m_ids.contains(id);
}

void EngineRoad::forget(guint32 id) {
    std::lock_guard lock(m_mutex);
    m_ids.erase(id);
}

GVariant* EngineRoad::presented(GVariant* arguments, const NotificationLook& look) {
    guint32 replaces = 0;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariant* given_actions = nullptr;
    GVariant* given_hints = nullptr;
    gint32 timeout = -1;
    g_variant_get(arguments, "(&su&s&s&s@as@a{sv}i)", nullptr, &replaces, nullptr, &summary, &body,
                  &given_actions, &given_hints, &timeout);
    const GVariantPtr actions(given_actions);
    const GVariantPtr hints(given_hints);

    // Actions come in pairs of key and label; the default action gets the application's label.
    GVariantBuilder action_list;
    g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
    const gsize action_count = g_variant_n_children(actions.get());
    for (gsize i = 0; i + 1 < action_count; i += 2) {
        const gchar* key = nullptr;
        const gchar* label = nullptr;
        g_variant_get_child(actions.get(), i, "&s", &key);
        g_variant_get_child(actions.get(), i + 1, "&s", &label);
        g_variant_builder_add(&action_list, "s", key);
        g_variant_builder_add(
            &action_list, "s",
            g_strcmp0(key, k_default_action) == 0 ? k_default_action_label : label);
    }

    GVariantBuilder hint_list;
    g_variant_builder_init(&hint_list, G_VARIANT_TYPE("a{sv}"));
    GVariantIter iter;
    g_variant_iter_init(&iter, hints.get());
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    // The service finds the application's name and icon in its desktop entry, and knows which
    // application to bring back on a click.
    GVariant* desktop_entry = g_variant_new_string(look.desktop_entry.c_str());
    bool named = false;
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
        if (g_strcmp0(name, "desktop-entry") == 0) {
            g_variant_builder_add(&hint_list, "{sv}", name, desktop_entry);
            named = true;
        } else {
            g_variant_builder_add(&hint_list, "{sv}", name, value);
        }
    }
    if (!named) g_variant_builder_add(&hint_list, "{sv}", "desktop-entry", desktop_entry);
    // The icon named after the desktop entry is the application's own, in the icon theme.
    return g_variant_new("(susssasa{sv}i)", look.application_name.c_str(), replaces,
                         look.desktop_entry.c_str(), summary, body, &action_list, &hint_list,
                         timeout);
}

GDBusMessage* EngineRoad::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                 gpointer data) {
    auto& self = **static_cast<std::shared_ptr<EngineRoad>*>(data);
    return incoming ? self.incoming(message) : self.outgoing(message);
}

GDBusMessage* EngineRoad::outgoing(GDBusMessage* message) {
    if (is_call_to_service(message, "GetCapabilities")) {
        // The bus daemon answers any of its own questions at once; its answer, under the same
        // serial, becomes the capabilities on the way back.
        GDBusMessage* asked = g_dbus_message_copy(message, nullptr);
        if (asked == nullptr) return message;
        g_dbus_message_set_destination(asked, "org.freedesktop.DBus");
        g_dbus_message_set_path(asked, "/org/freedesktop/DBus");
        g_dbus_message_set_interface(asked, "org.freedesktop.DBus");
        g_dbus_message_set_member(asked, "GetId");
        g_dbus_message_set_body(asked, nullptr);
        std::lock_guard lock(m_mutex);
        m_capability_serials.insert(g_dbus_message_get_serial(asked));
        trim(m_capability_serials);
        return replaced(message, asked);
    }
    if (!is_call_to_service(message, "Notify")) return message;
    GVariant* arguments = g_dbus_message_get_body(message);
    GDBusMessage* presented_call = nullptr;
    if (arguments != nullptr &&
        g_variant_is_of_type(arguments, G_VARIANT_TYPE("(susssasa{sv}i)"))) {
        presented_call = g_dbus_message_copy(message, nullptr);
        if (presented_call != nullptr) {
            g_dbus_message_set_body(presented_call, presented(arguments, m_look));
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_notify_serials.insert(g_dbus_message_get_serial(message));
        trim(m_notify_serials);
    }
    return replaced(message, presented_call);
}

GDBusMessage* EngineRoad::incoming(GDBusMessage* message) {
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) {
        return message;
    }
    const guint32 serial = g_dbus_message_get_reply_serial(message);
    std::unique_lock lock(m_mutex);
    if (m_capability_serials.erase(serial) > 0) {
        lock.unlock();
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) return message;
        GDBusMessage* answer = g_dbus_message_copy(message, nullptr);
        if (answer == nullptr) return message;
        g_dbus_message_set_body(answer, engine_capabilities());
        return replaced(message, answer);
    }
    if (m_notify_serials.erase(serial) == 0) return message;
    GVariant* body = g_dbus_message_get_body(message);
    if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && body != nullptr &&
        g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
        guint32 id = 0;
        g_variant_get(body, "(u)", &id);
        m_ids.insert(id);
        trim(m_ids);
    }
    return message;
}

}  // namespace quor::shell::gtk
