#include "shell/gtk/services/notifications.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "platform/small_fetch.hpp"
#include "shell/gtk/activation.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/runtime.hpp"

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace quor::shell::gtk {

using platform::gtk::GErrorHolder;
using platform::gtk::GObjectPtr;
using platform::gtk::GVariantPtr;

namespace {

// An icon is a small picture: anything bigger is not worth the wait or the memory.
const platform::SmallFetchLimits k_icon_fetch{std::size_t{1024} * 1024,
                                              std::chrono::milliseconds(5000), 3};
// Services show icons at 48 pixels or so; a larger image only swells the message on the bus.
constexpr int k_icon_max_side = 256;
// Icon fetches wait on servers the program does not control, so they run on threads of their own
// rather than the short-task pool; this many at once, and this many more waiting their turn. A
// notification beyond that is shown at once without its icon.
constexpr int k_max_icon_fetches = 4;
constexpr std::size_t k_max_icons_waiting = 64;
// A service that has not answered by then is reported as failed (the bus's own limit is 25 s).
constexpr int k_service_answer_ms = 10000;

constexpr const char* k_service = "org.freedesktop.Notifications";
constexpr const char* k_service_path = "/org/freedesktop/Notifications";
constexpr const char* k_default_action = "default";
constexpr const char* k_default_action_label = "Open";
// Notifications whose click is still looked for; a service keeps far fewer on screen.
constexpr std::size_t k_max_clickable = 256;

// "Default" is the system's usual notification sound, a name no freedesktop sound theme has: a
// server told to play it plays nothing. The theme's own name for that sound stands in for it.
std::string sound_theme_name(const std::string& sound) {
    return sound == "Default" ? "message-new-instant" : sound;
}

bool is_web_address(const std::string& icon) {
    return icon.starts_with("http://") || icon.starts_with("https://");
}

bool is_data_address(const std::string& icon) {
    return icon.size() >= 5 && g_ascii_strncasecmp(icon.c_str(), "data:", 5) == 0;
}

// A data: address longer than this cannot hold an image within the fetch's size cap, even in
// base64.
std::size_t max_data_address_bytes() {
    return k_icon_fetch.max_bytes / 3 * 4 + 1024;
}

// The bytes of a data: address (base64 or percent-encoded), within the icon's size cap.
Result<std::string> data_address_bytes(const std::string& address) {
    if (address.size() > max_data_address_bytes()) {
        return unexpected(
            fmt::format("a data: icon of more than {} bytes", k_icon_fetch.max_bytes));
    }
    platform::gtk::GBytesPtr bytes(soup_uri_decode_data_uri(address.c_str(), nullptr));
    if (!bytes) return unexpected("a data: icon that cannot be read");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    if (size > k_icon_fetch.max_bytes) {
        return unexpected(
            fmt::format("a data: icon of more than {} bytes", k_icon_fetch.max_bytes));
    }
    return std::string(data ? data : "", size);
}

// The address as the log may show it: a data: address can be a megabyte of text.
std::string icon_for_log(const std::string& icon) {
    return is_data_address(icon) ? "a data: icon" : icon;
}

Result<GObjectPtr<GdkPixbuf>> decode_image(const std::string& bytes) {
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GErrorHolder error;
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                 bytes.size(), error.out())) {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        return unexpected(error.error_text());
    }
    if (!gdk_pixbuf_loader_close(loader.get(), error.out())) {
        return unexpected(error.error_text());
    }
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (decoded == nullptr) return unexpected("no image");
    auto pixbuf = GObjectPtr<GdkPixbuf>::retain(decoded);
    const int width = gdk_pixbuf_get_width(decoded);
    const int height = gdk_pixbuf_get_height(decoded);
    const int side = std::max(width, height);
    if (side > k_icon_max_side) {
        const double scale = static_cast<double>(k_icon_max_side) / side;
        pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
            decoded, std::max(1, static_cast<int>(width * scale)),
            std::max(1, static_cast<int>(height * scale)), GDK_INTERP_BILINEAR));
        if (!pixbuf) return unexpected("the image cannot be scaled");
    }
    return pixbuf;
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, pixels.
GVariantPtr image_data(GdkPixbuf* pixbuf) {
    const gsize length = gdk_pixbuf_get_byte_length(pixbuf);
    GVariant* pixels = g_variant_new_fixed_array(
        G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(pixbuf), length, sizeof(guchar));
    return platform::gtk::sink_variant(g_variant_new(
        "(iiibii@ay)", gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
        gdk_pixbuf_get_rowstride(pixbuf), gdk_pixbuf_get_has_alpha(pixbuf),
        gdk_pixbuf_get_bits_per_sample(pixbuf), gdk_pixbuf_get_n_channels(pixbuf), pixels));
}

void log_line(const std::string& line) {
    std::fprintf(stderr, "[Quor] %s\n", line.c_str());
}

}  // namespace

// The service's ids for the notifications this process's connection asked it for, the engine's
// among them, as the connection's filter reads them on the bus's own thread. The plugin takes its
// own out as their answers reach it, before any report on them can.
struct EngineIds {
    std::mutex mutex;
    std::set<guint32> waiting_serials;  // Notify calls not answered yet
    std::set<guint32> ids;

    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer data) {
        auto& self = **static_cast<std::shared_ptr<EngineIds>*>(data);
        const GDBusMessageType type = g_dbus_message_get_message_type(message);
        if (!incoming) {
            // The engine may address the service by its unique name: the call is known by what
            // it calls.
            if (type == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
                g_strcmp0(g_dbus_message_get_interface(message), k_service) == 0 &&
                g_strcmp0(g_dbus_message_get_member(message), "Notify") == 0 &&
                g_strcmp0(g_dbus_message_get_path(message), k_service_path) == 0) {
                std::lock_guard lock(self.mutex);
                self.waiting_serials.insert(g_dbus_message_get_serial(message));
                trim(self.waiting_serials);
            }
            return message;
        }
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) {
            return message;
        }
        std::lock_guard lock(self.mutex);
        if (self.waiting_serials.erase(g_dbus_message_get_reply_serial(message)) == 0) {
            return message;
        }
        GVariant* body = g_dbus_message_get_body(message);
        if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && body != nullptr &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
            guint32 id = 0;
            g_variant_get(body, "(u)", &id);
            self.ids.insert(id);
            trim(self.ids);
        }
        return message;
    }

    bool forget(guint32 id) {
        std::lock_guard lock(mutex);
        return ids.erase(id) > 0;
    }

    bool knows(guint32 id) {
        std::lock_guard lock(mutex);
        return ids.contains(id);
    }

    // A service that never reports closes, or calls never answered, must not make these grow
    // for ever: the oldest go first (serials and ids only grow).
    static void trim(std::set<guint32>& kept) {
        while (kept.size() > k_max_clickable) kept.erase(kept.begin());
    }
};

// What a click on a notification shown here does, by the service's id for it. Main thread.
struct DesktopNotificationPlugin::Clicks {
    std::map<guint32, std::function<void()>> activated;
    platform::gtk::BusRegistration subscription;
    // Set once the engine's notifications are followed.
    std::shared_ptr<EngineIds> engine;
    std::function<void()> engine_clicked;
    GDBusConnection* filtered = nullptr;  // held by `subscription`
    guint filter_id = 0;

    ~Clicks() {
        if (filter_id != 0) g_dbus_connection_remove_filter(filtered, filter_id);
    }

    // Reads the answers to this connection's Notify calls from now on.
    void follow_engine(GDBusConnection* bus) {
        if (filter_id != 0 || !engine) return;
        listen(bus);
        filtered = bus;
        // The filter may still be running on the bus's thread when it is removed: it holds the
        // ids until the connection lets go of it.
        filter_id = g_dbus_connection_add_filter(
            bus, &EngineIds::filter, new std::shared_ptr<EngineIds>(engine),
            [](gpointer data) { delete static_cast<std::shared_ptr<EngineIds>*>(data); });
    }

    // The answer to one of the plugin's own Notify calls: not the engine's.
    void own(guint32 id) {
        if (engine) engine->forget(id);
    }

    // Listens to the service's clicks and closes from now on; before the first Notify, so no
    // click on it can come before the listening.
    void listen(GDBusConnection* bus) {
        if (subscription) return;
        const guint id = g_dbus_connection_signal_subscribe(
            bus, k_service, k_service, nullptr, k_service_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &Clicks::on_signal, this, nullptr);
        subscription = platform::gtk::BusRegistration(
            platform::gtk::BusRegistration::Kind::signal_subscription, bus, id);
    }

    void shown(guint32 id, std::function<void()> on_click) {
        if (!on_click) return;
        activated[id] = std::move(on_click);
        // The service reports closes, but one that does not must not make this grow for ever:
        // the oldest notifications go first (ids only grow).
        while (activated.size() > k_max_clickable) activated.erase(activated.begin());
    }

    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* signal, GVariant* parameters, gpointer data) {
        auto* self = static_cast<Clicks*>(data);
        guint32 id = 0;
        if (g_strcmp0(signal, "ActionInvoked") == 0 &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            const gchar* action = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &action);
            if (g_strcmp0(action, k_default_action) != 0) return;
            const auto found = self->activated.find(id);
            if (found != self->activated.end()) {
                // The handler may show a window, whose events may close this notification.
                auto on_click = found->second;
                on_click();
            } else if (self->engine && self->engine->forget(id)) {
                auto on_click = self->engine_clicked;
                on_click();
            }
        } else if (g_strcmp0(signal, "ActivationToken") == 0 &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            // Comes just before the click it belongs to: the window that click shows uses it.
            const gchar* token = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &token);
            if (self->activated.contains(id) || (self->engine && self->engine->knows(id))) {
                hand_activation_token(token);
            }
        } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            self->activated.erase(id);
            if (self->engine) self->engine->forget(id);
        }
    }
};

struct DesktopNotificationPlugin::Delivery {
    std::string application_name;
    std::string desktop_entry;
    Notification notification;
    GVariantPtr image;  // the "image-data" hint, when the icon could be had
    NotificationShown shown;
    std::shared_ptr<Clicks> clicks;

    GVariant* notify_arguments() const {
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        if (notification.sound) {
            g_variant_builder_add(
                &hints, "{sv}", "sound-name",
                g_variant_new_string(sound_theme_name(*notification.sound).c_str()));
        } else {
            g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
        }
        // The service finds the application's name and icon in its desktop entry, and knows
        // which application to bring back on a click.
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(desktop_entry.c_str()));
        if (image) g_variant_builder_add(&hints, "{sv}", "image-data", image.get());
        // "default" is the click on the notification itself, which no service draws as a button.
        const gchar* actions[] = {k_default_action, k_default_action_label, nullptr};
        const gchar* no_actions[] = {nullptr};
        // The icon named after the desktop entry is the application's own, in the icon theme.
        return g_variant_new("(susss^asa{sv}i)", application_name.c_str(), 0u,
                             desktop_entry.c_str(), notification.title.c_str(),
                             notification.body.c_str(),
                             notification.activated ? actions : no_actions, &hints, -1);
    }

    void finish(Result<void> outcome) {
        if (shown) std::exchange(shown, {})(std::move(outcome));
    }
};

DesktopNotificationPlugin::DesktopNotificationPlugin(MainThread& main_thread,
                                                     shell::Runtime& runtime,
                                                     std::string application_name,
                                                     std::string desktop_entry)
    : m_main_thread(main_thread),
      m_runtime(runtime),
      m_application_name(std::move(application_name)),
      m_desktop_entry(std::move(desktop_entry)),
      m_clicks(std::make_shared<Clicks>()) {}

DesktopNotificationPlugin::~DesktopNotificationPlugin() = default;

void DesktopNotificationPlugin::follow_engine_notifications(std::function<void()> clicked) {
    if (m_clicks->engine) return;
    m_clicks->engine = std::make_shared<EngineIds>();
    m_clicks->engine_clicked = std::move(clicked);
    // The engine uses the process's shared connection, the one g_bus_get answers.
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<Clicks>> held(static_cast<std::weak_ptr<Clicks>*>(data));
            GErrorHolder error;
            auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
            if (!bus) {
                log_line(fmt::format("Clicks on the engine's notifications are not followed: {}",
                                     error.error_text()));
                return;
            }
            if (auto clicks = held->lock()) clicks->follow_engine(bus.get());
        },
        new std::weak_ptr<Clicks>(m_clicks));
}

void DesktopNotificationPlugin::show(const Notification& notification, NotificationShown shown) {
    auto delivery = std::make_shared<Delivery>();
    delivery->application_name = m_application_name;
    delivery->desktop_entry = m_desktop_entry;
    delivery->clicks = m_clicks;
    delivery->notification = notification;
    delivery->shown = std::move(shown);
    const std::string& icon = notification.icon;
    if (is_web_address(icon) || is_data_address(icon)) {
        if (queue_icon(delivery)) return;
        log_line("Notification shown without its icon: too many icons are being fetched");
    } else if (!icon.empty()) {
        log_line(
            fmt::format("Notification shown without its icon: {} is neither an http(s) nor a "
                        "data: address",
                        icon));
    }
    deliver(delivery);
}

bool DesktopNotificationPlugin::queue_icon(std::shared_ptr<Delivery> delivery) {
    {
        std::lock_guard lock(m_icons_mutex);
        if (m_icon_fetches >= k_max_icon_fetches) {
            if (m_icons_waiting.size() >= k_max_icons_waiting) return false;
            m_icons_waiting.push_back(std::move(delivery));
            return true;
        }
        ++m_icon_fetches;
    }
    m_runtime.spawn_dedicated([this, delivery] { fetch_icons(delivery); });
    return true;
}

void DesktopNotificationPlugin::fetch_icons(std::shared_ptr<Delivery> delivery) {
    while (delivery) {
        attach_icon(*delivery);
        deliver(std::move(delivery));
        std::lock_guard lock(m_icons_mutex);
        if (m_icons_waiting.empty()) {
            --m_icon_fetches;
            return;
        }
        delivery = std::move(m_icons_waiting.front());
        m_icons_waiting.pop_front();
    }
}

Result<platform::HttpClient*> DesktopNotificationPlugin::http_client() {
    std::lock_guard lock(m_http_mutex);
    if (!m_http) {
        QUOR_TRY(made, platform::make_http_client());
        m_http = std::move(*made);
    }
    return m_http.get();
}

void DesktopNotificationPlugin::attach_icon(Delivery& delivery) {
    const std::string& address = delivery.notification.icon;
    Result<std::string> bytes = unexpected(std::string());
    if (is_data_address(address)) {
        bytes = data_address_bytes(address);
    } else if (auto http = http_client(); !http) {
        bytes = unexpected(http.error());
    } else {
        bytes = platform::fetch_small(**http, address, k_icon_fetch);
    }
    if (!bytes) {
        log_line(fmt::format("Notification shown without its icon: {}", bytes.error()));
        return;
    }
    auto pixbuf = decode_image(*bytes);
    if (!pixbuf) {
        log_line(fmt::format("Notification shown without its icon: {}: {}", icon_for_log(address),
                             pixbuf.error()));
        return;
    }
    delivery.image = image_data(pixbuf->get());
}

void DesktopNotificationPlugin::deliver(std::shared_ptr<Delivery> delivery) {
    auto posted = m_main_thread.post(
        [delivery] {
            // The bus connection and the call's answer arrive on the main context; the delivery
            // rides along as the callbacks' data until the service has answered.
            g_bus_get(
                G_BUS_TYPE_SESSION, nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<std::shared_ptr<Delivery>> held(
                        static_cast<std::shared_ptr<Delivery>*>(data));
                    GErrorHolder error;
                    auto bus =
                        GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
                    if (!bus) {
                        (*held)->finish(unexpected(error.error_text()));
                        return;
                    }
                    (*held)->clicks->listen(bus.get());
                    // Built before the delivery is handed on: argument order is unspecified.
                    GVariant* arguments = (*held)->notify_arguments();
                    g_dbus_connection_call(
                        bus.get(), k_service, k_service_path, k_service, "Notify", arguments,
                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, k_service_answer_ms, nullptr,
                        [](GObject* source, GAsyncResult* answer, gpointer call_data) {
                            std::unique_ptr<std::shared_ptr<Delivery>> called(
                                static_cast<std::shared_ptr<Delivery>*>(call_data));
                            GErrorHolder call_error;
                            GVariantPtr reply(g_dbus_connection_call_finish(
                                G_DBUS_CONNECTION(source), answer, call_error.out()));
                            if (!reply) {
                                if (call_error.get())
                                    g_dbus_error_strip_remote_error(call_error.get());
                                (*called)->finish(unexpected(call_error.error_text()));
                                return;
                            }
                            guint32 id = 0;
                            g_variant_get(reply.get(), "(u)", &id);
                            (*called)->clicks->own(id);
                            (*called)->clicks->shown(id, (*called)->notification.activated);
                            (*called)->finish({});
                        },
                        held.release());
                },
                new std::shared_ptr<Delivery>(delivery));
        },
        [delivery] { delivery->finish(unexpected(MainThread::k_ended)); });
    if (!posted) delivery->finish(unexpected(posted.error()));
}

}  // namespace quor::shell::gtk
