#pragma once

// RAII for GLib and GObject values, so no reference or allocation of the backend leaks on an early
// return, and GError becomes the error text of a Result at the boundary.

#include "util/result.hpp"

#include <gio/gio.h>
#include <glib-object.h>

#include <string>
#include <utility>

namespace quor::platform::gtk {

// One strong reference to a GObject (or to a floating-free object of a GObject-based type).
template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own (a "transfer none" value).
    static GObjectPtr retain(T* object) {
        if (object) g_object_ref(object);
        return GObjectPtr(object);
    }
    GObjectPtr(const GObjectPtr& other) : m_object(other.m_object) {
        if (m_object) g_object_ref(m_object);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr() {
        if (m_object) g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

  private:
    explicit GObjectPtr(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

// Text that GLib allocated and the caller must free.
class GCharPtr {
  public:
    explicit GCharPtr(gchar* text = nullptr) : m_text(text) {}
    GCharPtr(const GCharPtr&) = delete;
    GCharPtr& operator=(const GCharPtr&) = delete;
    GCharPtr(GCharPtr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    GCharPtr& operator=(GCharPtr&& other) noexcept {
        if (this != &other) g_free(std::exchange(m_text, std::exchange(other.m_text, nullptr)));
        return *this;
    }
    ~GCharPtr() { g_free(m_text); }

    const gchar* get() const { return m_text; }
    std::string str() const { return m_text ? std::string(m_text) : std::string(); }
    explicit operator bool() const { return m_text != nullptr; }

  private:
    gchar* m_text;
};

// A GError out-parameter that frees itself; `error_text()` is its message for a Result.
class GErrorHolder {
  public:
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() {
        if (m_error) g_error_free(m_error);
    }

    GError** out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    std::string error_text() const { return m_error ? m_error->message : "unknown error"; }
    GError* get() const { return m_error; }

  private:
    GError* m_error = nullptr;
};

// A signal connection that is disconnected when the holder goes away (unless the object went
// first, which the weak pointer notices).
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : m_instance(instance), m_id(id) {
        if (m_instance) g_object_add_weak_pointer(G_OBJECT(m_instance), &m_instance);
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_id = std::exchange(other.m_id, 0);
            m_instance = other.m_instance;
            if (m_instance) {
                g_object_remove_weak_pointer(G_OBJECT(m_instance), &other.m_instance);
                other.m_instance = nullptr;
                g_object_add_weak_pointer(G_OBJECT(m_instance), &m_instance);
            }
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (m_instance) {
            if (m_id) g_signal_handler_disconnect(m_instance, m_id);
            g_object_remove_weak_pointer(G_OBJECT(m_instance), &m_instance);
        }
        m_instance = nullptr;
        m_id = 0;
    }

  private:
    gpointer m_instance = nullptr;
    gulong m_id = 0;
};

// Connects a member-less callback; `data` must outlive the connection.
template <class Callback>
SignalConnection connect_signal(gpointer instance, const char* signal, Callback callback,
                                gpointer data) {
    return SignalConnection(instance,
                            g_signal_connect(instance, signal, G_CALLBACK(callback), data));
}

// A value with a free function of its own (a GVariant, a parsed D-Bus interface description...),
// owned by one holder.
template <class T, void (*Release)(T*)>
class GOwned {
  public:
    GOwned() = default;
    explicit GOwned(T* value) : m_value(value) {}
    GOwned(const GOwned&) = delete;
    GOwned& operator=(const GOwned&) = delete;
    GOwned(GOwned&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    GOwned& operator=(GOwned&& other) noexcept {
        std::swap(m_value, other.m_value);
        return *this;
    }
    ~GOwned() {
        if (m_value) Release(m_value);
    }

    T* get() const { return m_value; }
    T* release() { return std::exchange(m_value, nullptr); }
    explicit operator bool() const { return m_value != nullptr; }

  private:
    T* m_value = nullptr;
};

// Frees a GList together with its elements, each given back with `Release`.
template <class T, void (*Release)(T*)>
void free_list_of(GList* list) {
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(Release));
}

// A GList that owns its elements.
template <class T, void (*Release)(T*)>
using GListOf = GOwned<GList, free_list_of<T, Release>>;

using GVariantPtr = GOwned<GVariant, g_variant_unref>;
using GDBusNodeInfoPtr = GOwned<GDBusNodeInfo, g_dbus_node_info_unref>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
// A GError of one's own (made with g_error_new), not an out-parameter: that is GErrorHolder.
using GErrorPtr = GOwned<GError, g_error_free>;
// A NULL-ended array of texts (gchar**), freed with its texts.
using GStrvPtr = GOwned<gchar*, g_strfreev>;

// Takes a GVariant that may be floating (fresh from g_variant_new) as one strong reference.
inline GVariantPtr sink_variant(GVariant* value) {
    return GVariantPtr(value ? g_variant_ref_sink(value) : nullptr);
}

// Something registered with the session bus under an id (a name watch, a signal subscription, an
// exported object), given back when the holder goes away so that no callback outlives its data.
class BusRegistration {
  public:
    enum class Kind { name_watch, signal_subscription, exported_object };

    BusRegistration() = default;
    BusRegistration(Kind kind, GDBusConnection* connection, guint id)
        : m_kind(kind), m_connection(GObjectPtr<GDBusConnection>::retain(connection)), m_id(id) {}
    BusRegistration(const BusRegistration&) = delete;
    BusRegistration& operator=(const BusRegistration&) = delete;
    BusRegistration(BusRegistration&& other) noexcept
        : m_kind(other.m_kind),
          m_connection(std::move(other.m_connection)),
          m_id(std::exchange(other.m_id, 0)) {}
    BusRegistration& operator=(BusRegistration&& other) noexcept {
        if (this != &other) {
            reset();
            m_kind = other.m_kind;
            m_connection = std::move(other.m_connection);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~BusRegistration() { reset(); }

    explicit operator bool() const { return m_id != 0; }

    void reset() {
        if (m_id == 0) return;
        switch (m_kind) {
            case Kind::name_watch:
                g_bus_unwatch_name(m_id);
                break;
            case Kind::signal_subscription:
                g_dbus_connection_signal_unsubscribe(m_connection.get(), m_id);
                break;
            case Kind::exported_object:
                g_dbus_connection_unregister_object(m_connection.get(), m_id);
                break;
        }
        m_id = 0;
        m_connection = {};
    }

  private:
    Kind m_kind = Kind::name_watch;
    GObjectPtr<GDBusConnection> m_connection;
    guint m_id = 0;
};

}  // namespace quor::platform::gtk
