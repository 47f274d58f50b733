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
// GdkPixbuf builds the whole picture before it can scale it, and a small file can describe a huge
// one (a 32 KB PNG of 16384 by 16384 pixels asks for a gigabyte): a larger side is refused from the
// image's header, before its pixels are read, as the shell's own decoder does with window icons.
// This keeps a decoded icon within 4 MiB.
constexpr int k_icon_max_decoded_side = 1024;
// Icon fetches wait on servers the program does not control, so they run on threads of their own
// rather than the short-task pool; this many at once, and this many more waiting their turn. A
// notification beyond that is shown at once without its icon.
constexpr int k_max_icon_fetches = 4;
constexpr std::size_t k_max_icons_waiting = 64;
// A service that has not answered by then is reported as failed (the bus's own limit is 25 s).
constexpr int k_service_answer_ms = 10000;

constexpr const char* k_service = k_notification_service;
constexpr const char* k_service_path = k_notification_path;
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

void refuse_large_icons(GdkPixbufLoader* loader, int width, int height, gpointer refused) {
    if (width > k_icon_max_decoded_side || height > k_icon_max_decoded_side) {
        // A size of nothing makes the format's reader stop with an error.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        *static_cast<bool*>(refused) = true;
    }
}

Result<GObjectPtr<GdkPixbuf>> decode_image(const std::string& bytes) {
    bool too_large = false;  // outlives the loader that reports to it
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuse_large_icons), &too_large);
    GErrorHolder error;
    const bool read = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), error.out());
    // Closing must run even after a failed write.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), read ? error.out() : nullptr);
    if (too_large) {
        return unexpected(
            fmt::format("the image is larger than {} pixels on a side", k_icon_max_decoded_side));
    }
    if (!read || !closed) return unexpected(error.error_text());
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

// Takes the service's notification `id` off the desktop. Main thread.
void close_on_desktop(GDBusConnection* bus, guint32 id) {
    g_dbus_connection_call(
        bus, k_service, k_service_path, k_service, "CloseNotification", g_variant_new("(u)", id),
        nullptr, G_DBUS_CALL_FLAGS_NONE, k_service_answer_ms, nullptr,
        [](GObject* source, GAsyncResult* answer, gpointer) {
            GErrorHolder error;
            GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), answer, error.out()));
            if (!reply) {
                log_line(fmt::format("Failed to withdraw a notification: {}", error.error_text()));
            }
        },
        nullptr);
}

}  // namespace

// The notifications the program named (Notification::key), shown or on their way, and the tags
// they hold, so that the page can take them back and a newer one of a tag can take an older one's
// place. show() and withdraw() may run on any thread, the service's answers on the main thread.
struct DesktopNotificationPlugin::Keys {
    struct Entry {
        guint32 id = 0;  // the service's, once it answered
        bool withdrawn = false;
        std::string tag;
        std::uint64_t age = 0;
    };
    std::mutex mutex;
    std::map<std::string, Entry> entries;
    std::map<std::string, std::string> key_of_tag;
    std::uint64_t entered = 0;

    // Enters a notification on its way; answers the service's id of the shown one whose place it
    // takes (0: none). One of its tag still on its way never shows.
    guint32 enter(const std::string& key, const std::string& tag) {
        std::lock_guard lock(mutex);
        guint32 replaces = 0;
        if (!tag.empty()) {
            const auto holder = key_of_tag.find(tag);
            if (holder != key_of_tag.end()) {
                const auto old = entries.find(holder->second);
                if (old != entries.end()) {
                    replaces = old->second.id;
                    // Its id now belongs to the newer one, which a late withdrawal of the older
                    // must not take back.
                    if (replaces != 0) {
                        entries.erase(old);
                    } else {
                        old->second.withdrawn = true;
                    }
                }
            }
            key_of_tag[tag] = key;
        }
        forget_unlocked(key);
        entries[key] = Entry{0, false, tag, ++entered};
        // A service that never reports closes must not make these grow for ever.
        while (entries.size() > k_max_clickable) {
            const auto oldest = std::min_element(
                entries.begin(), entries.end(),
                [](const auto& a, const auto& b) { return a.second.age < b.second.age; });
            forget_unlocked(oldest->first);
        }
        if (!tag.empty()) key_of_tag[tag] = key;
        return replaces;
    }

    // Whether the notification under `key` is still wanted on the desktop.
    bool wanted(const std::string& key) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        return found != entries.end() && !found->second.withdrawn;
    }

    // The service showed it under `id`: false when it was withdrawn meanwhile (to be closed).
    bool shown(const std::string& key, guint32 id) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        if (found == entries.end() || found->second.withdrawn) {
            if (found != entries.end()) forget_unlocked(key);
            return false;
        }
        found->second.id = id;
        return true;
    }

    // The service's id to close, when it is shown; one on its way is marked never to show.
    guint32 withdraw(const std::string& key) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        if (found == entries.end()) return 0;
        const guint32 id = found->second.id;
        if (id == 0) {
            found->second.withdrawn = true;
        } else {
            forget_unlocked(key);
        }
        return id;
    }

    // The service closed `id` (dismissed, expired or withdrawn).
    void closed(guint32 id) {
        std::lock_guard lock(mutex);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& entry) { return entry.second.id == id; });
        if (found != entries.end()) forget_unlocked(found->first);
    }

  private:
    void forget_unlocked(const std::string& key) {
        const auto found = entries.find(key);
        if (found == entries.end()) return;
        const auto holder = key_of_tag.find(found->second.tag);
        if (holder != key_of_tag.end() && holder->second == key) key_of_tag.erase(holder);
        entries.erase(found);
    }
};

// What a click on a notification shown here does, by the service's id for it. Main thread.
struct DesktopNotificationPlugin::Clicks {
    std::map<guint32, std::function<void()>> activated;
    platform::gtk::BusRegistration subscription;
    // Set once the engine's notifications are followed.
    std::shared_ptr<EngineRoad> engine;
    std::function<void()> engine_clicked;
    std::shared_ptr<Keys> keys;

    // Reads and presents the engine's Notify calls on this connection from now on.
    void follow_engine(GDBusConnection* bus) {
        if (!engine) return;
        listen(bus);
        engine->attach(bus);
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
            } else if (self->engine && self->engine->take(id)) {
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
            self->keys->closed(id);
            if (self->engine) self->engine->forget(id);
        }
    }
};

struct DesktopNotificationPlugin::Delivery {
    NotificationLook look;
    Notification notification;
    guint32 replaces = 0;  // the service's id of the notification whose place it takes
    GVariantPtr image;     // the "image-data" hint, when the icon could be had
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
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(look.desktop_entry.c_str()));
        if (image) g_variant_builder_add(&hints, "{sv}", "image-data", image.get());
        const gchar* actions[] = {k_default_action, k_default_action_label, nullptr};
        const gchar* no_actions[] = {nullptr};
        const GVariantPtr arguments = platform::gtk::sink_variant(g_variant_new(
            "(susss^asa{sv}i)", "", replaces, "", notification.title.c_str(),
            notification.body.c_str(), notification.activated ? actions : no_actions, &hints, -1));
        return EngineRoad::presented(arguments.get(), look);
    }

    void finish(Result<void> outcome) {
        if (shown) std::exchange(shown, {})(std::move(outcome));
    }
};

DesktopNotificationPlugin::DesktopNotificationPlugin(MainThread& main_thread,
                                                     shell::Runtime& runtime, NotificationLook look)
    : m_main_thread(main_thread),
      m_runtime(runtime),
      m_look(std::move(look)),
      m_clicks(std::make_shared<Clicks>()) {
    m_clicks->keys = std::make_shared<Keys>();
}

void DesktopNotificationPlugin::withdraw(const std::string& key) {
    // Out of the book at once, so a notification shown next cannot take this one's place.
    const guint32 id = m_clicks->keys->withdraw(key);
    if (id == 0) return;
    auto posted = m_main_thread.post(
        [clicks = m_clicks, id] {
            clicks->activated.erase(id);
            g_bus_get(
                G_BUS_TYPE_SESSION, nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    const auto closed = static_cast<guint32>(GPOINTER_TO_UINT(data));
                    GErrorHolder error;
                    auto bus =
                        GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
                    if (!bus) {
                        log_line(fmt::format("Failed to withdraw a notification: {}",
                                             error.error_text()));
                        return;
                    }
                    close_on_desktop(bus.get(), closed);
                },
                GUINT_TO_POINTER(id));
        },
        [] {});
    if (!posted) log_line(fmt::format("Failed to withdraw a notification: {}", posted.error()));
}

DesktopNotificationPlugin::~DesktopNotificationPlugin() = default;

void DesktopNotificationPlugin::follow_engine_notifications(std::function<void()> clicked) {
    if (m_clicks->engine) return;
    m_clicks->engine = std::make_shared<EngineRoad>(m_look);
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
    delivery->look = m_look;
    delivery->clicks = m_clicks;
    delivery->notification = notification;
    delivery->shown = std::move(shown);
    if (!notification.key.empty()) {
        delivery->replaces = m_clicks->keys->enter(notification.key, notification.tag);
    }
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
                    const std::string& key = (*held)->notification.key;
                    if (!key.empty() && !(*held)->clicks->keys->wanted(key)) {
                        // Taken back or replaced by the page before it could be shown.
                        (*held)->finish({});
                        return;
                    }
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
                            const std::string& named = (*called)->notification.key;
                            if (!named.empty() && !(*called)->clicks->keys->shown(named, id)) {
                                close_on_desktop(G_DBUS_CONNECTION(source), id);
                            } else {
                                (*called)->clicks->shown(id, (*called)->notification.activated);
                            }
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
