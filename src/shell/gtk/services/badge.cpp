/*
 * Emits one launcher-entry Update signal on the session bus, naming the application's desktop
 * entry and carrying the count and whether to show it. No reply is awaited, so it succeeds whether
 * or not anything listens.
 */
#include "shell/gtk/services/badge.hpp"

#include "platform/gtk/glib_handles.hpp"

#include <gio/gio.h>

namespace quor::shell::gtk {

Result<void> publish_launcher_count(const std::string& identifier,
                                    std::optional<std::int64_t> count) {
    const auto bus = platform::gtk::GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    // No session bus: no launcher to show a count, as on desktops without badges.
    if (!bus) return {};
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // With no count, 0 is sent alongside count-visible false, which tells the listener to hide the
    // badge.
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value()));
    const std::string entry = "application://" + identifier + ".desktop";
    platform::gtk::GErrorHolder error;
    // A null destination broadcasts the signal; g_variant_new ends the builder it is given, so
    // `properties` needs no separate clearing.
    const bool sent = g_dbus_connection_emit_signal(
        bus.get(), nullptr, "/com/canonical/unity/launcherentry/quor",
        "com.canonical.Unity.LauncherEntry", "Update",
        g_variant_new("(sa{sv})", entry.c_str(), &properties), error.out());
    if (!sent) return unexpected("Failed to show the badge: " + error.error_text());
    return {};
}

}  // namespace quor::shell::gtk
