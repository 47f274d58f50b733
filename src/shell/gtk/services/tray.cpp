#include "shell/gtk/services/tray.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "shell/app.hpp"
#include "shell/gtk/image_pixbuf.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace quor::shell::gtk {

using platform::gtk::GErrorHolder;
using platform::gtk::GObjectPtr;

namespace {

// An indicator host announces itself with this name on the session bus.
bool indicator_host_running() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

MouseButton button_of(guint button) {
    switch (button) {
        case 2:
            return MouseButton::middle;
        case 3:
            return MouseButton::right;
        default:
            return MouseButton::left;
    }
}

}  // namespace

class TrayIcon {
  public:
    TrayIcon(shell::App& app, std::string id, TrayOptions options)
        : m_app(app), m_id(std::move(id)), m_options(std::move(options)) {}

    ~TrayIcon() {
        if (m_indicator) app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (m_status_icon) gtk_status_icon_set_visible(m_status_icon.get(), FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (m_menu) gtk_widget_destroy(m_menu);
        if (!m_icon_file.empty()) {
            std::error_code ignored;
            std::filesystem::remove(m_icon_file, ignored);
        }
    }

    Result<void> build() {
        std::optional<GObjectPtr<GdkPixbuf>> pixbuf;
        if (m_options.icon) {
            auto made = pixbuf_from_image(*m_options.icon);
            if (!made) return unexpected(made.error());
            pixbuf = std::move(*made);
        }
        if (auto menu = build_menu(); !menu) return menu;
        return indicator_host_running() ? build_indicator(pixbuf) : build_status_icon(pixbuf);
    }

  private:
    Result<void> build_menu() {
        std::set<std::string> ids;
        for (const auto& item : m_options.menu) {
            if (!ids.insert(item.id).second) {
                return unexpected(
                    fmt::format("The tray menu has two items with the id `{}`", item.id));
            }
        }
        m_menu = gtk_menu_new();
        g_object_ref_sink(m_menu);
        for (std::size_t index = 0; index < m_options.menu.size(); ++index) {
            GtkWidget* entry = gtk_menu_item_new_with_label(m_options.menu[index].text.c_str());
            g_object_set_data(G_OBJECT(entry), "quor-index", GSIZE_TO_POINTER(index));
            g_signal_connect(entry, "activate", G_CALLBACK(&TrayIcon::on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), entry);
        }
        gtk_widget_show_all(m_menu);
        return {};
    }

    Result<void> build_indicator(const std::optional<GObjectPtr<GdkPixbuf>>& pixbuf) {
        // The indicator takes its image from a file: the pixels go to the user's runtime folder.
        std::string icon = "application-x-executable";
        if (pixbuf) {
            auto folder = std::filesystem::path(g_get_user_runtime_dir()) /
                          fmt::format("quor-tray-{}", getpid());
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            if (error)
                return unexpected(
                    fmt::format("Cannot create {}: {}", folder.string(), error.message()));
            m_icon_file = folder / (m_id + ".png");
            GErrorHolder saved;
            if (!gdk_pixbuf_save(pixbuf->get(), m_icon_file.c_str(), "png", saved.out(), nullptr)) {
                return unexpected("Cannot write the tray icon: " + saved.error_text());
            }
            icon = m_icon_file.string();
        }
        m_indicator = GObjectPtr<AppIndicator>::adopt(
            app_indicator_new(fmt::format("{}-{}", m_app.identifier(), m_id).c_str(), icon.c_str(),
                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
        if (!m_indicator) return unexpected("The tray indicator cannot be made");
        app_indicator_set_menu(m_indicator.get(), GTK_MENU(m_menu));
        app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
        return {};
    }

    Result<void> build_status_icon(const std::optional<GObjectPtr<GdkPixbuf>>& pixbuf) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        m_status_icon = GObjectPtr<GtkStatusIcon>::adopt(
            pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf->get())
                   : gtk_status_icon_new_from_icon_name("application-x-executable"));
        if (!m_status_icon) return unexpected("The tray icon cannot be made");
        gtk_status_icon_set_title(m_status_icon.get(), m_app.identifier().c_str());
        gtk_status_icon_set_visible(m_status_icon.get(), TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_signal_connect(m_status_icon.get(), "button-press-event",
                         G_CALLBACK(&TrayIcon::on_button), this);
        g_signal_connect(m_status_icon.get(), "button-release-event",
                         G_CALLBACK(&TrayIcon::on_button), this);
        g_signal_connect(m_status_icon.get(), "popup-menu", G_CALLBACK(&TrayIcon::on_popup), this);
        return {};
    }

    static void on_item(GtkMenuItem* entry, gpointer data) {
        auto* self = static_cast<TrayIcon*>(data);
        const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(entry), "quor-index"));
        if (index >= self->m_options.menu.size() || !self->m_options.on_menu_event) return;
        // The handler may remove this tray: it works on copies.
        auto handler = self->m_options.on_menu_event;
        const MenuEvent event{self->m_options.menu[index].id};
        handler(self->m_app, event);
    }

    static gboolean on_button(GtkStatusIcon*, GdkEventButton* press, gpointer data) {
        auto* self = static_cast<TrayIcon*>(data);
        if (!self->m_options.on_icon_event) return FALSE;
        TrayIconEvent event;
        event.button = button_of(press->button);
        event.kind = press->type == GDK_2BUTTON_PRESS ? TrayIconEventKind::double_click
                                                      : TrayIconEventKind::click;
        if (press->type == GDK_3BUTTON_PRESS) return FALSE;
        event.button_state =
            press->type == GDK_BUTTON_RELEASE ? MouseButtonState::up : MouseButtonState::down;
        auto handler = self->m_options.on_icon_event;
        handler(self->m_app, event);
        return FALSE;  // the right button still opens the menu
    }

    static void on_popup(GtkStatusIcon*, guint, guint, gpointer data) {
        auto* self = static_cast<TrayIcon*>(data);
        if (self->m_options.menu.empty()) return;
        gtk_menu_popup_at_pointer(GTK_MENU(self->m_menu), nullptr);
    }

    shell::App& m_app;
    std::string m_id;
    TrayOptions m_options;
    GtkWidget* m_menu = nullptr;
    GObjectPtr<AppIndicator> m_indicator;
    GObjectPtr<GtkStatusIcon> m_status_icon;
    std::filesystem::path m_icon_file;
};

Trays::Trays(shell::App& app) : m_app(app) {}
Trays::~Trays() = default;

Result<void> Trays::build(const std::string& id, TrayOptions options) {
    auto icon = std::make_unique<TrayIcon>(m_app, id, std::move(options));
    if (auto built = icon->build(); !built)
        return unexpected("Failed to build the tray icon: " + built.error());
    m_icons.insert_or_assign(id, std::move(icon));
    return {};
}

Result<std::string> Trays::build(TrayOptions options) {
    std::string id;
    do {
        id = fmt::format("tray-{}", ++m_counter);
    } while (m_icons.contains(id));
    if (auto built = build(id, std::move(options)); !built) return unexpected(built.error());
    return id;
}

Result<void> Trays::remove(std::string_view id) {
    auto found = m_icons.find(id);
    if (found == m_icons.end()) return unexpected(fmt::format("No tray icon with the id `{}`", id));
    // Removal from a menu handler of this very icon: let the handler return first.
    auto* icon = found->second.release();
    m_icons.erase(found);
    g_idle_add_full(
        G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, icon,
        [](gpointer data) { delete static_cast<TrayIcon*>(data); });
    return {};
}

}  // namespace quor::shell::gtk
