#include "shell/gtk/services/opener.hpp"

#include "platform/gtk/glib_handles.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

namespace quor::shell::gtk {

using platform::gtk::GCharPtr;
using platform::gtk::GErrorHolder;

namespace {

Result<void> launch_default_handler(const std::string& uri) {
    GErrorHolder error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
        return unexpected(error.error_text());
    }
    return {};
}

// The desktop's file manager selects the item in its folder.
Result<void> show_in_file_manager(const std::string& uri) {
    GErrorHolder error;
    const auto bus = platform::gtk::GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return unexpected(error.error_text());
    const gchar* uris[] = {uri.c_str(), nullptr};
    const platform::gtk::GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
    if (!reply) return unexpected(error.error_text());
    return {};
}

std::string file_uri(const std::filesystem::path& path) {
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.str();
}

}  // namespace

Result<void> DesktopOpenerPlugin::reveal_item_in_dir(const std::filesystem::path& path) {
    std::error_code error;
    // A moved or deleted file fails here, before anything is launched.
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return unexpected(fmt::format("Failed to show {}: {}", path.string(), error.message()));
    auto shown = show_in_file_manager(file_uri(canonical));
    if (shown) return {};
    auto opened = launch_default_handler(file_uri(canonical.parent_path()));
    if (opened) return {};
    return unexpected(fmt::format("Failed to show {}: {}", canonical.string(), opened.error()));
}

Result<void> DesktopShellOpenPlugin::open(const std::string& url) {
    return open_with_default_handler(url);
}

Result<void> open_with_default_handler(const std::string& url) {
    if (auto allowed = check_shell_open_url(url); !allowed) return allowed;
    auto opened = launch_default_handler(url);
    if (!opened) return unexpected(fmt::format("Failed to open '{}': {}", url, opened.error()));
    return {};
}

}  // namespace quor::shell::gtk
