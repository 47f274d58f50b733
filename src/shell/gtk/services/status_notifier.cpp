/*
 * Puts a tray icon on the session bus in two cooperating parts. TrayHostWatch follows who owns the
 * StatusNotifierWatcher name and the host signals it sends, feeds each event into a
 * TrayHostTracker, and runs `changed` after the tracker may have moved. StatusNotifierItem exports
 * one item object, answering property reads from its own fields, plus a libdbusmenu menu one path
 * below it. It then registers that object with whichever watcher currently runs. Both classes
 * start asynchronous bus calls with a cancellable that their destructors cancel, so a reply that
 * arrives after the object is gone returns without touching it.
 */
#include "shell/gtk/services/status_notifier.hpp"

#include "shell/tray_pixmaps.hpp"
#include "util/main_thread_check.hpp"

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>

#include <utility>

namespace quor::shell::gtk {

using platform::gtk::BusRegistration;
using platform::gtk::GDBusNodeInfoPtr;
using platform::gtk::GErrorHolder;
using platform::gtk::GObjectPtr;
using platform::gtk::GVariantPtr;

namespace {

// The watcher's well-known bus name, object path and interface, and the interface our own item
// implements.
constexpr const char* k_watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* k_watcher_path = "/StatusNotifierWatcher";
constexpr const char* k_watcher_interface = "org.kde.StatusNotifierWatcher";
constexpr const char* k_item_interface = "org.kde.StatusNotifierItem";
// Shown by a panel for an item without an image of its own.
constexpr const char* k_fallback_icon_name = "application-x-executable";

// Every property here is read-only and answered by property(); the four methods go to on_method,
// and only NewStatus is ever emitted by this code.
constexpr const char* k_item_description = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// A description that fails to parse yields null, which export_item turns into an error; the parse
// error itself is not kept.
GDBusInterfaceInfo* item_interface() {
    // Parsed once; the description is a constant of the program.
    static const GDBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(k_item_description, nullptr));
    return node ? g_dbus_node_info_lookup_interface(node.get(), k_item_interface) : nullptr;
}

// A floating empty a(iiay), for the pixmap properties this item never fills; the reply or
// container it is put into takes it over.
GVariant* no_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// With no icon the result is an empty array, which property() reads as "no image" and answers with
// the fallback icon name instead.
GVariantPtr pixmaps_of(const std::optional<Image>& icon) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (icon) {
        for (const auto& pixmap : tray_pixmaps(*icon)) {
            // Each size that tray_pixmaps yields becomes one (width, height, bytes) entry;
            // g_variant_new_fixed_array copies the bytes, so the pixmap vector need not outlive
            // this call.
            g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(pixmap.width),
                                  static_cast<gint32>(pixmap.height),
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                            pixmap.argb.size(), 1));
        }
    }
    return platform::gtk::sink_variant(g_variant_builder_end(&builder));
}

// Only a cancellation counts, which is what pending callbacks see once a destructor has cancelled
// their call.
bool cancelled(const GErrorHolder& error) {
    return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

// --- TrayHostWatch ---

TrayHostWatch::TrayHostWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
    // Any failure to reach the bus leaves m_bus empty; the error is dropped on purpose.
    m_bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!m_bus) {
        // No session bus: no panel can reach us over it.
        m_tracker.no_watcher();
        return;
    }
    // Created only when there is a bus, which is why the destructor checks for it.
    m_cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // Each subscription matches only signals sent by the watcher's name on its own path and
    // interface.
    auto subscribe = [this](const char* signal) {
        return BusRegistration(
            BusRegistration::Kind::signal_subscription, m_bus.get(),
            g_dbus_connection_signal_subscribe(
                m_bus.get(), k_watcher_name, k_watcher_interface, signal, k_watcher_path, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &TrayHostWatch::on_host_signal, this, nullptr));
    };
    m_host_registered = subscribe("StatusNotifierHostRegistered");
    m_host_unregistered = subscribe("StatusNotifierHostUnregistered");
    // The first answer (owner or none) comes once the loop runs.
    m_watch = BusRegistration(
        BusRegistration::Kind::name_watch, m_bus.get(),
        g_bus_watch_name_on_connection(m_bus.get(), k_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &TrayHostWatch::on_appeared, &TrayHostWatch::on_vanished,
                                       this, nullptr));
}

// Cancelling makes a pending read_hosts reply return at its cancelled check instead of using
// `this`.
TrayHostWatch::~TrayHostWatch() {
    if (m_cancellable) g_cancellable_cancel(m_cancellable.get());
}

void TrayHostWatch::on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<TrayHostWatch*>(data);
    // The tracker decides whether a newly appeared watcher needs its hosts read; `changed` runs in
    // either case.
    if (self->m_tracker.watcher_appeared() == TrayHostTracker::Next::read_hosts) self->read_hosts();
    self->m_changed();
}

void TrayHostWatch::on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<TrayHostWatch*>(data);
    self->m_tracker.no_watcher();
    self->m_changed();
}

void TrayHostWatch::on_host_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* signal, GVariant*, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<TrayHostWatch*>(data);
    // A registration proves a host exists, so nothing is read; after an unregistration another
    // host may still be there, so the tracker may ask for a fresh read.
    if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) {
        self->m_tracker.host_registered();
        self->m_changed();
    } else if (self->m_tracker.host_unregistered() == TrayHostTracker::Next::read_hosts) {
        self->read_hosts();
    }
}

// Asks the watcher's IsStatusNotifierHostRegistered property asynchronously. The heap-held Read
// carries the tracker's current watch, so hosts_read can tell an answer meant for a watcher that
// has since been replaced.
void TrayHostWatch::read_hosts() {
    QUOR_MAIN_THREAD_ONLY();
    struct Read {
        TrayHostWatch* self;
        std::uint64_t watch;
    };
    g_dbus_connection_call(
        m_bus.get(), k_watcher_name, k_watcher_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", k_watcher_interface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The callback owns the Read and frees it on every path, the early return included.
            std::unique_ptr<Read> read(static_cast<Read*>(data));
            GErrorHolder error;
            GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            // On cancellation `read->self` may already be destroyed, so nothing past this line may
            // run.
            if (!reply && cancelled(error)) return;  // the watch is gone
            // A watcher that cannot say is taken as one without a host: the X11 tray then.
            bool registered = false;
            if (reply) {
                GVariant* value = nullptr;
                // The "(v)" reply unwraps to the inner value, which is returned with a reference
                // that `held` releases.
                g_variant_get(reply.get(), "(v)", &value);
                GVariantPtr held(value);
                // A value of any type other than boolean counts as false.
                registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                             g_variant_get_boolean(value);
            }
            read->self->m_tracker.hosts_read(read->watch, registered);
            read->self->m_changed();
        },
        new Read{this, m_tracker.watch()});
}

// --- StatusNotifierItem ---

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, std::string path, std::string id,
                                       std::string title, StatusNotifierHandlers handlers)
    : m_bus(GObjectPtr<GDBusConnection>::retain(bus)),
      m_path(std::move(path)),
      m_id(std::move(id)),
      m_title(std::move(title)),
      m_handlers(std::move(handlers)),
      m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

StatusNotifierItem::~StatusNotifierItem() {
    g_cancellable_cancel(m_cancellable.get());
}

// Serial 3, for example, gives the object path /org/quor/tray/item3 and the menu path
// /org/quor/tray/item3/menu.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* bus, unsigned serial, std::string id, std::string title,
    const std::optional<Image>& icon, const std::vector<MenuItem>& menu,
    StatusNotifierHandlers handlers) {
    QUOR_MAIN_THREAD_ONLY();
    std::unique_ptr<StatusNotifierItem> item(
        new StatusNotifierItem(bus, fmt::format("/org/quor/tray/item{}", serial), std::move(id),
                               std::move(title), std::move(handlers)));
    // The menu goes out before the item; if the item export then fails, the unique_ptr destroys
    // both together.
    item->export_menu(menu);
    if (auto exported = item->export_item(icon); !exported) return unexpected(exported.error());
    return item;
}

Result<void> StatusNotifierItem::export_item(const std::optional<Image>& icon) {
    QUOR_MAIN_THREAD_ONLY();
    // Set before registering, because a property read can arrive as soon as the object is
    // exported.
    m_pixmaps = pixmaps_of(icon);
    auto* interface = item_interface();
    if (!interface) return unexpected("The tray item's interface description does not parse");
    // Static, because GDBus keeps the pointer for as long as the object stays registered; with no
    // set_property handler, every property stays read-only.
    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::on_method, &StatusNotifierItem::on_property, nullptr, {}};
    GErrorHolder error;
    const guint id = g_dbus_connection_register_object(m_bus.get(), m_path.c_str(), interface,
                                                       &vtable, this, nullptr, error.out());
    // A registration id of 0 means failure and fills in the error.
    if (id == 0) return unexpected("Cannot export the tray item: " + error.error_text());
    m_object = BusRegistration(BusRegistration::Kind::exported_object, m_bus.get(), id);
    return {};
}

void StatusNotifierItem::export_menu(const std::vector<MenuItem>& menu) {
    QUOR_MAIN_THREAD_ONLY();
    // Each entry stores its position as "quor-index", so the activation callback can report which
    // entry was chosen without keeping any lookup table of its own.
    m_menu_root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    for (std::size_t index = 0; index < menu.size(); ++index) {
        auto entry = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
        dbusmenu_menuitem_property_set(entry.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                       menu[index].text.c_str());
        g_object_set_data(G_OBJECT(entry.get()), "quor-index", GSIZE_TO_POINTER(index));
        m_menu_signals.push_back(platform::gtk::connect_signal(
            entry.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
            +[](DbusmenuMenuitem* chosen, guint, gpointer data) {
                auto* self = static_cast<StatusNotifierItem*>(data);
                const auto chosen_index =
                    GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(chosen), "quor-index"));
                // The handler may remove this very item: it works on a copy.
                if (auto handler = self->m_handlers.menu_item) handler(chosen_index);
            },
            this));
        dbusmenu_menuitem_child_append(m_menu_root.get(), entry.get());
    }
    // Exported at the same path that the Menu property announces to panels.
    m_menu_server =
        GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new((m_path + "/menu").c_str()));
    dbusmenu_server_set_root(m_menu_server.get(), m_menu_root.get());
}

void StatusNotifierItem::register_with_watcher(std::function<void(const std::string&)> refused) {
    QUOR_MAIN_THREAD_ONLY();
    using Refused = std::function<void(const std::string&)>;
    // No reply type is required. The callback owns `refused` and calls it only for a real error; a
    // successful reply or a cancellation by the destructor skips it.
    g_dbus_connection_call(
        m_bus.get(), k_watcher_name, k_watcher_path, k_watcher_interface,
        "RegisterStatusNotifierItem", g_variant_new("(s)", m_path.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Refused> report(static_cast<Refused*>(data));
            GErrorHolder error;
            GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            if (reply || cancelled(error)) return;
            (*report)(error.error_text());
        },
        new Refused(std::move(refused)));
}

void StatusNotifierItem::withdraw() {
    QUOR_MAIN_THREAD_ONLY();
    // Runs at most once; afterwards the Status property also answers Passive, so a panel that
    // reads it again agrees with the signal.
    if (!m_active) return;
    m_active = false;
    // A null destination broadcasts the signal to every listener on the bus.
    g_dbus_connection_emit_signal(m_bus.get(), nullptr, m_path.c_str(), k_item_interface,
                                  "NewStatus", g_variant_new("(s)", "Passive"), nullptr);
}

void StatusNotifierItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = method;
    // A menu popped up at a point of the screen needs a root window, which Wayland has not: the
    // menu would open as a window of its own and keep the keyboard. There the host shows the
    // exported menu instead.
    GdkDisplay* display = gdk_display_get_default();
    // Off X11, ContextMenu is answered with an error and no handler runs, so the panel falls back
    // to the exported menu.
    if (name == "ContextMenu" && !(display && GDK_IS_X11_DISPLAY(display))) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.NotSupported",
            "The menu is the item's exported menu on this display");
        return;
    }
    // Answer first: the panel need not wait for the windows to show or hide.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Activate maps to a left click and SecondaryActivate to a middle click; any other method has
    // already received its empty reply.
    if (name == "Activate") {
        if (auto handler = self->m_handlers.click) handler(MouseButton::left);
    } else if (name == "SecondaryActivate") {
        if (auto handler = self->m_handlers.click) handler(MouseButton::middle);
    } else if (name == "ContextMenu") {
        gint32 x = 0;
        gint32 y = 0;
        // The point arrives as two int32 values, as the interface description declares them.
        g_variant_get(parameters, "(ii)", &x, &y);
        if (auto handler = self->m_handlers.context_menu) handler(x, y);
    }
    // "Scroll": the application has nothing for the mouse wheel over its icon.
}

GVariant* StatusNotifierItem::on_property(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar* property, GError**,
                                          gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    // The GError out-parameter is never set, since every property name yields a value.
    return static_cast<StatusNotifierItem*>(data)->property(property);
}

GVariant* StatusNotifierItem::property(const std::string& name) const {
    // A non-empty pixmap array makes IconName empty, so the panel draws the pixmaps; an empty one
    // sends the fallback icon name instead.
    const bool has_image = g_variant_n_children(m_pixmaps.get()) > 0;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(m_id.c_str());
    if (name == "Title") return g_variant_new_string(m_title.c_str());
    if (name == "Status") return g_variant_new_string(m_active ? "Active" : "Passive");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "Menu") return g_variant_new_object_path((m_path + "/menu").c_str());
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "IconName") return g_variant_new_string(has_image ? "" : k_fallback_icon_name);
    // GDBus consumes the reference this returns, while m_pixmaps keeps its own for later reads.
    if (name == "IconPixmap") return g_variant_ref(m_pixmaps.get());
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    // The tooltip is an empty title and text with no image.
    if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), "", "");
    // IconThemePath, OverlayIconName, AttentionIconName, AttentionMovieName: none.
    return g_variant_new_string("");
}

}  // namespace quor::shell::gtk
