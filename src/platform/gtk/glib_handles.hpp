#pragma once

// RAII for GLib and GObject values, so no reference or allocation of the backend leaks on an early
// return, and GError becomes the error text of a Result at the boundary.

#include "util/result.hpp"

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
    const GError* get() const { return m_error; }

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

}  // namespace quor::platform::gtk
