#include "shell/gtk/services/tray.hpp"

#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/gtk_handles.hpp"
#include "shell/app.hpp"
#include "shell/gtk/image_pixbuf.hpp"
#include "shell/gtk/services/status_notifier.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <X11/Xlib.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <set>
#include <utility>

namespace quor::shell::gtk {

using platform::gtk::GObjectPtr;
using platform::gtk::SignalConnection;

namespace {

// Shown for an icon without an image of its own.
constexpr const char* k_fallback_icon_name = "application-x-executable";

bool on_x11() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

// Whether an X11 system tray manages the screen: the status icon docks only there.
bool x11_system_tray_runs() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    const std::string selection =
        fmt::format("_NET_SYSTEM_TRAY_S{}", gdk_x11_screen_get_screen_number(screen));
    Display* x_display = GDK_DISPLAY_XDISPLAY(display);
    return XGetSelectionOwner(x_display, XInternAtom(x_display, selection.c_str(), False)) != None;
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
    TrayIcon(shell::App& app, std::string id, unsigned serial, std::string title,
             TrayOptions options)
        : m_app(app),
          m_id(std::move(id)),
          m_serial(serial),
          m_title(std::move(title)),
          m_options(std::move(options)) {}

    ~TrayIcon() {
        hide();
        if (m_redock) g_source_remove(m_redock);
        drop_status_icon();
        if (m_menu) gtk_widget_destroy(m_menu.get());
    }

    Result<void> build() {
        std::set<std::string> ids;
        for (const auto& item : m_options.menu) {
            if (!ids.insert(item.id).second) {
                return unexpected(
                    fmt::format("The tray menu has two items with the id `{}`", item.id));
            }
        }
        m_menu = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
        for (std::size_t index = 0; index < m_options.menu.size(); ++index) {
            GtkWidget* entry = gtk_menu_item_new_with_label(m_options.menu[index].text.c_str());
            g_object_set_data(G_OBJECT(entry), "quor-index", GSIZE_TO_POINTER(index));
            g_signal_connect(entry, "activate", G_CALLBACK(&TrayIcon::on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), entry);
        }
        gtk_widget_show_all(m_menu.get());
        return {};
    }

    // Shows the icon on the road the hosts give: registers the item with a (new) watcher, or
    // shows the X11 icon; never both, or a panel that bridges X11 icons would show two.
    void follow(const TrayHostWatch& hosts) {
        if (m_hidden) return;
        const auto& tracker = hosts.tracker();
        const bool status_notifier = tracker.road() == TrayRoad::status_notifier &&
                                     m_refused_publication != tracker.publication() &&
                                     ensure_item(hosts.bus());
        if (status_notifier) {
            show_status_icon(false);
            if (m_registered_publication != tracker.publication()) {
                m_registered_publication = tracker.publication();
                const auto publication = tracker.publication();
                m_item->register_with_watcher([this, publication](const std::string& error) {
                    log_line("The tray host refused the tray icon ({}); it goes to the X11 tray",
                             error);
                    m_refused_publication = publication;
                    if (!m_hidden) show_status_icon(on_x11());
                });
            }
        } else {
            // GtkStatusIcon exists only on X11; elsewhere nothing shows the icon.
            show_status_icon(tracker.road() != TrayRoad::undecided && on_x11());
        }
    }

    // Takes the icon off the screen and off every panel; for an icon on its way out.
    void hide() {
        m_hidden = true;
        if (m_item) m_item->withdraw();
        show_status_icon(false);
    }

  private:
    bool ensure_item(GDBusConnection* bus) {
        if (m_item) return true;
        if (m_item_failed || !bus) return false;
        StatusNotifierHandlers handlers;
        handlers.click = [this](MouseButton button) { report_click(button); };
        handlers.context_menu = [this](int x, int y) { popup_menu_at(x, y); };
        handlers.menu_item = [this](std::size_t index) { choose(index); };
        auto item = StatusNotifierItem::create(
            bus, m_serial, fmt::format("{}-{}", m_app.identifier(), m_id), m_title, m_options.icon,
            m_options.menu, std::move(handlers));
        if (!item) {
            log_line("{}; the tray icon goes to the X11 tray", item.error());
            m_item_failed = true;
            return false;
        }
        m_item = std::move(*item);
        return true;
    }

    void show_status_icon(bool shown) {
        m_status_shown = shown;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (!shown) {
            if (m_status_icon) gtk_status_icon_set_visible(m_status_icon.get(), FALSE);
            return;
        }
        if (!m_status_icon) make_status_icon();
        gtk_status_icon_set_visible(m_status_icon.get(), TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    void drop_status_icon() {
        m_plug_signal.disconnect();
        m_status_signals.clear();
        if (!m_status_icon) return;
        // Tearing down an icon whose window a tray took along draws errors about that window.
        GdkDisplay* display = gdk_display_get_default();
        const bool x11 = display && GDK_IS_X11_DISPLAY(display);
        if (x11) gdk_x11_display_error_trap_push(display);
        m_status_icon = {};
        if (x11) gdk_x11_display_error_trap_pop_ignored(display);
    }

    // The X11 tray holds the icon's window inside one of its own: a tray that exits without
    // handing the icon back (keeping it in its save-set) destroys it with its own windows. GTK
    // would then destroy the icon's widget under the status icon, which still uses it. The status
    // icon goes instead, with its widget, and a fresh one docks in the next tray that comes (a
    // panel restarting).
    void follow_tray_window() {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display)) return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        // Realizes the icon's window, as showing it would.
        const guint32 xid = gtk_status_icon_get_x11_window_id(m_status_icon.get());
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!xid) return;
        GdkWindow* window = gdk_x11_window_lookup_for_display(display, xid);
        gpointer widget = nullptr;
        if (window) gdk_window_get_user_data(window, &widget);
        if (!widget) return;
        m_plug_signal =
            platform::gtk::connect_signal(widget, "destroy-event", &TrayIcon::on_tray_gone, this);
    }

    static gboolean on_tray_gone(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<TrayIcon*>(data);
        log_line("The system tray went away; the tray icon docks again when a tray comes back");
        self->drop_status_icon();
        if (self->m_redock == 0) self->m_redock = g_idle_add(&TrayIcon::redock, self);
        return TRUE;  // handled: gone with its status icon
    }

    // Shows a fresh icon, once GTK has finished with the old one's event.
    static gboolean redock(gpointer data) {
        auto* self = static_cast<TrayIcon*>(data);
        self->m_redock = 0;
        if (self->m_status_shown && !self->m_hidden) self->show_status_icon(true);
        return G_SOURCE_REMOVE;
    }

    void make_status_icon() {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        // An image GTK cannot take falls back to the stock icon, as a missing one does.
        std::optional<GObjectPtr<GdkPixbuf>> pixbuf;
        if (m_options.icon) {
            if (auto made = pixbuf_from_image(*m_options.icon)) pixbuf = std::move(*made);
        }
        m_status_icon = GObjectPtr<GtkStatusIcon>::adopt(
            pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf->get())
                   : gtk_status_icon_new_from_icon_name(k_fallback_icon_name));
        // The name a panel or a screen reader gives the icon: the one the StatusNotifier item
        // carries too, never the reverse-domain identifier.
        gtk_status_icon_set_title(m_status_icon.get(), m_title.c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
        for (const char* signal : {"button-press-event", "button-release-event"}) {
            m_status_signals.push_back(platform::gtk::connect_signal(m_status_icon.get(), signal,
                                                                     &TrayIcon::on_button, this));
        }
        m_status_signals.push_back(platform::gtk::connect_signal(m_status_icon.get(), "popup-menu",
                                                                 &TrayIcon::on_popup, this));
        follow_tray_window();
    }

    void choose(std::size_t index) {
        if (index >= m_options.menu.size() || !m_options.on_menu_event) return;
        // The handler may remove this tray: it works on copies.
        auto handler = m_options.on_menu_event;
        const MenuEvent event{m_options.menu[index].id};
        handler(m_app, event);
    }

    // A panel's click on the item: one press and release of `button`.
    void report_click(MouseButton button) {
        if (!m_options.on_icon_event) return;
        auto handler = m_options.on_icon_event;
        TrayIconEvent event;
        event.button = button;
        event.button_state = MouseButtonState::up;
        handler(m_app, event);
    }

    void popup_menu() {
        if (m_options.menu.empty()) return;
        gtk_menu_popup_at_pointer(GTK_MENU(m_menu.get()), nullptr);
    }

    // A panel's request comes with no input event of ours to anchor the menu to: it opens at the
    // point of the screen the panel names, for the pointer of the default seat, as if that had
    // been pressed there (GTK takes its grab from the event that opens a menu).
    void popup_menu_at(int x, int y) {
        if (m_options.menu.empty()) return;
        GdkWindow* root = gdk_get_default_root_window();
        const GdkRectangle point{x, y, 1, 1};
        const platform::gtk::GdkEventPtr trigger(gdk_event_new(GDK_BUTTON_PRESS));
        GdkEventButton& press = trigger.get()->button;
        press.window = GDK_WINDOW(g_object_ref(root));
        press.time = GDK_CURRENT_TIME;
        press.x_root = x;
        press.y_root = y;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(root));
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
            gdk_event_set_device(trigger.get(), pointer);
        }
        gtk_menu_popup_at_rect(GTK_MENU(m_menu.get()), root, &point, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, trigger.get());
    }

    static void on_item(GtkMenuItem* entry, gpointer data) {
        const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(entry), "quor-index"));
        static_cast<TrayIcon*>(data)->choose(index);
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
        static_cast<TrayIcon*>(data)->popup_menu();
    }

    shell::App& m_app;
    std::string m_id;
    unsigned m_serial;
    std::string m_title;
    TrayOptions m_options;
    bool m_hidden = false;
    GObjectPtr<GtkWidget> m_menu;
    GObjectPtr<GtkStatusIcon> m_status_icon;
    bool m_status_shown = false;
    std::vector<SignalConnection> m_status_signals;
    SignalConnection m_plug_signal;  // on the widget the X11 tray embeds
    guint m_redock = 0;
    std::unique_ptr<StatusNotifierItem> m_item;
    bool m_item_failed = false;
    std::uint64_t m_registered_publication = 0;
    std::uint64_t m_refused_publication = 0;
};

Trays::Trays(shell::App& app, std::string title) : m_app(app), m_title(std::move(title)) {}
Trays::~Trays() {
    m_icons.clear();
    m_hosts.reset();
}

void Trays::follow_hosts() {
    QUOR_MAIN_THREAD_ONLY();
    for (auto& [id, icon] : m_icons) icon->follow(*m_hosts);
    tell_whether_shown();
}

std::optional<bool> Trays::shows() const {
    QUOR_MAIN_THREAD_ONLY();
    if (m_icons.empty() || !m_hosts) return false;
    switch (m_hosts->tracker().road()) {
        case TrayRoad::undecided:
            return std::nullopt;
        case TrayRoad::status_notifier:
            return true;
        case TrayRoad::x11:
            return x11_system_tray_runs();
    }
    return false;
}

void Trays::when_known(std::function<void(bool shows)> answer) {
    QUOR_MAIN_THREAD_ONLY();
    if (auto known = shows()) {
        answer(*known);
        return;
    }
    m_waiting.push_back(std::move(answer));
}

// Says once when the desktop shows no tray (the user would look for an icon in vain), and hands
// the answer to those waiting for it.
void Trays::tell_whether_shown() {
    auto known = shows();
    if (!known) return;
    if (!*known && m_told != false && !m_icons.empty()) {
        log_line("No system tray shows the tray icon: no tray host runs on the session bus {}",
                 on_x11() ? "and no X11 system tray on the display"
                          : "(the X11 system tray needs an X display)");
    }
    m_told = *known;
    for (auto& answer : std::exchange(m_waiting, {})) answer(*known);
}

Result<void> Trays::build(const std::string& id, TrayOptions options) {
    QUOR_MAIN_THREAD_ONLY();
    if (!m_hosts) m_hosts = std::make_unique<TrayHostWatch>([this] { follow_hosts(); });
    auto icon = std::make_unique<TrayIcon>(m_app, id, ++m_serial, m_title, std::move(options));
    if (auto built = icon->build(); !built)
        return unexpected("Failed to build the tray icon: " + built.error());
    icon->follow(*m_hosts);
    if (auto replaced = m_icons.find(id); replaced != m_icons.end()) replaced->second->hide();
    m_icons.insert_or_assign(id, std::move(icon));
    tell_whether_shown();
    return {};
}

Result<std::string> Trays::build(TrayOptions options) {
    QUOR_MAIN_THREAD_ONLY();
    std::string id;
    do {
        id = fmt::format("tray-{}", ++m_counter);
    } while (m_icons.contains(id));
    if (auto built = build(id, std::move(options)); !built) return unexpected(built.error());
    return id;
}

Result<void> Trays::remove(std::string_view id) {
    QUOR_MAIN_THREAD_ONLY();
    auto found = m_icons.find(id);
    if (found == m_icons.end()) return unexpected(fmt::format("No tray icon with the id `{}`", id));
    // Off the screen and the panels now; gone once a menu handler of this very icon, which may
    // be what removes it, has returned.
    found->second->hide();
    auto* icon = found->second.release();
    m_icons.erase(found);
    g_idle_add_full(
        G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, icon,
        [](gpointer data) { delete static_cast<TrayIcon*>(data); });
    return {};
}

}  // namespace quor::shell::gtk
