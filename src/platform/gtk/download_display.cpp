/*
 * Builds and drives the download panel. The constructor makes a styled event box holding a title,
 * a close button and a box of rows. follow() adds one Row per download, keyed by the id m_list
 * hands out, and connects WebKit's received-data, failed and finished signals with the Row as
 * their data. Each signal records the news in m_list and calls update(), which redraws the row
 * through render() when its state changed, or else only moves its bar and text.
 * refresh_visibility() shows the panel and starts a linger timer once nothing is in progress;
 * hide_now() forgets ended downloads, destroys their rows and hides.
 */
#include "platform/gtk/download_display.hpp"

#include "platform/gtk/file_manager.hpp"
#include "util/main_thread_check.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace quor::platform::gtk {

namespace {

// The frame's look comes from the theme's colours: background, border, rounded corners, shadow and
// padding, applied through the quor-downloads class.
constexpr const char* k_style = R"css(
.quor-downloads {
    background-color: @theme_bg_color;
    border: 1px solid @borders;
    border-radius: 8px;
    box-shadow: 0 2px 8px alpha(black, 0.25);
    padding: 6px;
}
)css";

void apply_style(GtkWidget* frame) {
    // Made once, on the first call, and shared by every panel's frame.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* made = gtk_css_provider_new();
        gtk_css_provider_load_from_data(made, k_style, -1, nullptr);
        return made;
    }();
    GtkStyleContext* style = gtk_widget_get_style_context(frame);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(style, "quor-downloads");
}

// Left-aligned and capped at 40 characters, ellipsized in the middle so a long file name keeps its
// start and its extension; dim greys it with the theme's dim-label class.
GtkWidget* left_label(const std::string& text, bool dim) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    if (dim) gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
    return label;
}

void set_accessible(GtkWidget* widget, const std::string& name, const std::string& description) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_name(accessible, name.c_str());
    atk_object_set_description(accessible, description.c_str());
}

}  // namespace

// For example, 1000 bytes announced and 600 received gives true; no response, or a content length
// of 0 (unknown), gives false, so a download without a length is never called incomplete.
bool download_arrived_incomplete(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return false;
    const guint64 announced = webkit_uri_response_get_content_length(response);
    // A compressed body arrives larger than announced; only a shorter one is short.
    return announced > 0 && webkit_download_get_received_data_length(download) < announced;
}

// One download's row and what follows it.
struct DownloadDisplay::Row {
    DownloadDisplay* display = nullptr;
    std::uint64_t id = 0;
    GtkWidget* holder = nullptr;  // in the box of rows; its content is rebuilt on each state
    GtkWidget* content = nullptr;
    GtkWidget* progress = nullptr;  // while in progress
    GtkWidget* status = nullptr;
    // The state last rendered; update() compares it with the list's state to choose between a full
    // redraw and a progress step.
    DownloadState drawn = DownloadState::in_progress;
    // Emptied by the cancel button on its first click, so it is called at most once.
    std::function<void()> cancel;
    // Kept in the Row so the signal connections last exactly as long as it does.
    SignalConnection received;
    SignalConnection failed;
    SignalConnection finished;
};

DownloadDisplay::DownloadDisplay(GtkWidget* page, TextLanguage language)
    : m_page(page), m_texts(download_texts(language)) {
    GtkWidget* frame = gtk_event_box_new();
    // Sinking the floating reference makes m_frame an owner, so the frame survives being taken out
    // of its parent, and a window may hold it too.
    m_frame = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(frame)));
    gtk_widget_set_halign(frame, GTK_ALIGN_END);
    gtk_widget_set_valign(frame, GTK_ALIGN_END);
    gtk_widget_set_margin_end(frame, 12);
    gtk_widget_set_margin_bottom(frame, 12);
    // Keeps a show_all on an ancestor from revealing an empty panel; refresh_visibility alone
    // shows it.
    gtk_widget_set_no_show_all(frame, TRUE);
    // The crossing events feed the enter and leave handlers below, which keep the linger timer
    // from hiding the panel under the pointer.
    gtk_widget_add_events(frame, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    apply_style(frame);
    const std::string title_text(m_texts.title);
    set_accessible(frame, title_text, "");

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    // An event box draws the frame's style but keeps no padding of its own.
    gtk_container_set_border_width(GTK_CONTAINER(column), 6);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* title = gtk_label_new(nullptr);
    // The title is escaped before going into markup, so a text with < or & is shown as written.
    GCharPtr title_markup(g_markup_printf_escaped("<b>%s</b>", title_text.c_str()));
    gtk_label_set_markup(GTK_LABEL(title), title_markup.get());
    gtk_label_set_xalign(GTK_LABEL(title), 0.0f);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    // The page's keys stay with the page: its user clicks here in passing.
    gtk_widget_set_focus_on_click(close, FALSE);
    gtk_widget_set_tooltip_text(close, std::string(m_texts.close).c_str());
    set_accessible(close, std::string(m_texts.close_downloads), "");
    m_close = connect_signal(
        close, "clicked",
        +[](GtkButton*, gpointer self) { static_cast<DownloadDisplay*>(self)->hide_now(); }, this);
    gtk_box_pack_start(GTK_BOX(header), title, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(header), close, FALSE, FALSE, 0);
    m_rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    // Rows are at least 280 pixels wide; the height follows their count.
    gtk_widget_set_size_request(m_rows, 280, -1);
    gtk_box_pack_start(GTK_BOX(column), header, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), m_rows, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), column);
    // Only the column is shown here; the frame stays hidden until a download arrives.
    gtk_widget_show_all(column);

    // The panel stays while the user is looking at it, pointer on it.
    g_signal_connect(frame, "enter-notify-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, gpointer self) -> gboolean {
                         static_cast<DownloadDisplay*>(self)->m_pointer_inside = true;
                         return FALSE;
                     }),
                     this);
    g_signal_connect(
        frame, "leave-notify-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* event, gpointer self) -> gboolean {
            // Moving onto a row inside the panel is no leaving.
            if (event->detail != GDK_NOTIFY_INFERIOR) {
                static_cast<DownloadDisplay*>(self)->m_pointer_inside = false;
            }
            return FALSE;
        }),
        this);
}

DownloadDisplay::~DownloadDisplay() {
    // The linger source goes first, since its callback takes this display as its data.
    if (m_linger) g_source_remove(m_linger);
    // The panel may outlive this display (its window holds it too): nothing in it may still
    // point here. The rows' download signals are disconnected with them.
    for (auto& [id, row] : m_row_of) gtk_widget_destroy(row->holder);
    m_row_of.clear();
    // Removes the enter and leave handlers, which were connected with this display as their data.
    g_signal_handlers_disconnect_by_data(m_frame.get(), this);
}

void DownloadDisplay::follow(WebKitDownload* download, const std::filesystem::path& destination,
                             std::function<void()> cancel) {
    QUOR_MAIN_THREAD_ONLY();
    auto row = std::make_unique<Row>();
    row->display = this;
    row->cancel = std::move(cancel);
    // The id the list hands out finds the row both in m_list and in m_row_of.
    row->id = m_list.add(destination);
    row->holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(m_rows), row->holder, FALSE, FALSE, 0);
    gtk_widget_show(row->holder);

    // The raw Row pointer serves as the signals' data; it stays valid because moving the
    // unique_ptr into m_row_of does not move the Row.
    Row* data = row.get();
    row->received = connect_signal(
        download, "received-data",
        +[](WebKitDownload* d, guint64, gpointer self) {
            auto* target = static_cast<Row*>(self);
            std::optional<std::uint64_t> total;
            if (WebKitURIResponse* response = webkit_download_get_response(d)) {
                // A content length of 0 means unknown: total stays empty, and update() pulses the
                // bar instead of setting a fraction.
                if (const guint64 length = webkit_uri_response_get_content_length(response)) {
                    total = length;
                }
            }
            target->display->m_list.progress(target->id,
                                             webkit_download_get_received_data_length(d), total);
            target->display->update(*target);
        },
        data);
    row->failed = connect_signal(
        download, "failed",
        +[](WebKitDownload*, GError* error, gpointer self) {
            auto* target = static_cast<Row*>(self);
            // A cancel by the user is recorded as cancelled; any other error is recorded as failed
            // with WebKit's message, or with an empty reason when no error came.
            if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                         WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                target->display->m_list.cancelled(target->id);
            } else {
                target->display->m_list.failed(target->id, error ? error->message : "");
            }
            target->display->update(*target);
        },
        data);
    // Also after a failure, which has already set the row's end.
    row->finished = connect_signal(
        download, "finished",
        +[](WebKitDownload* d, gpointer self) {
            auto* target = static_cast<Row*>(self);
            if (download_arrived_incomplete(d)) {
                target->display->m_list.failed(target->id,
                                               std::string(target->display->m_texts.incomplete));
            } else {
                target->display->m_list.saved(target->id);
            }
            target->display->update(*target);
        },
        data);
    // Rendered before it is stored, and visibility is refreshed last, so the panel appears with
    // the new row already in it.
    render(*row);
    m_row_of.emplace(row->id, std::move(row));
    refresh_visibility();
}

void DownloadDisplay::update(Row& row) {
    QUOR_MAIN_THREAD_ONLY();
    const DownloadEntry* entry = m_list.find(row.id);
    // An entry that hide_now has already forgotten has nothing left to draw.
    if (!entry) return;
    if (entry->state != row.drawn) {
        render(row);
        refresh_visibility();
        return;
    }
    // Progress alone: the widgets stay, their values change.
    if (row.progress) {
        if (auto fraction = entry->fraction()) {
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.progress), *fraction);
        } else {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(row.progress));
        }
    }
    gtk_label_set_text(GTK_LABEL(row.status), entry->status_text(m_texts).c_str());
    set_accessible(row.content, entry->file_name(), entry->status_text(m_texts));
}

// Each call throws away the old content and builds it anew for the current state: the name, a
// progress bar only while in progress, and the status, dimmed unless failed, where it takes the
// error class instead.
void DownloadDisplay::render(Row& row) {
    QUOR_MAIN_THREAD_ONLY();
    const DownloadEntry* entry = m_list.find(row.id);
    if (!entry) return;
    if (row.content) {
        // The keys leave the content before it is destroyed; left on a destroyed widget they would
        // reach nothing.
        give_keys_back();
        gtk_widget_destroy(row.content);
    }
    row.drawn = entry->state;
    // Cleared so that update() never touches a bar destroyed with the old content.
    row.progress = nullptr;

    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(lines), left_label(entry->file_name(), false), FALSE, FALSE, 0);
    if (entry->state == DownloadState::in_progress) {
        row.progress = gtk_progress_bar_new();
        if (auto fraction = entry->fraction()) {
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.progress), *fraction);
        }
        gtk_box_pack_start(GTK_BOX(lines), row.progress, FALSE, FALSE, 0);
    }
    row.status = left_label(entry->status_text(m_texts), entry->state != DownloadState::failed);
    if (entry->state == DownloadState::failed) {
        gtk_style_context_add_class(gtk_widget_get_style_context(row.status), "error");
    }
    gtk_box_pack_start(GTK_BOX(lines), row.status, FALSE, FALSE, 0);

    if (entry->state == DownloadState::saved) {
        // A saved file is a button: it shows the file in its folder.
        row.content = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(row.content), GTK_RELIEF_NONE);
        gtk_widget_set_focus_on_click(row.content, FALSE);
        gtk_widget_set_tooltip_text(row.content, std::string(m_texts.show_in_folder).c_str());
        gtk_container_add(GTK_CONTAINER(row.content), lines);
        // The Row is the click's data; it outlives its content, which render() or the row's holder
        // destroys first.
        g_signal_connect(row.content, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* target = static_cast<Row*>(self);
                             const DownloadEntry* saved = target->display->m_list.find(target->id);
                             if (!saved) return;
                             const auto path = saved->path;
                             // The path is copied out of the entry so the callback still has it if
                             // the entry is forgotten before the file manager answers.
                             reveal_in_file_manager(path, [path](Result<void> shown) {
                                 if (!shown) {
                                     std::fprintf(stderr, "[Quor] Failed to show %s: %s\n",
                                                  path.c_str(), shown.error().c_str());
                                 }
                             });
                         }),
                         &row);
    } else {
        // The same inner spacing as a button's, so the names line up.
        row.content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(row.content), 6);
        gtk_box_pack_start(GTK_BOX(row.content), lines, TRUE, TRUE, 0);
        // The cancel button appears only while in progress and while the callback is unused; once
        // it has been used, a later redraw leaves the button out.
        if (entry->state == DownloadState::in_progress && row.cancel) {
            // m_texts.cancel is formatted at run time with the file name, to make the button's
            // tooltip and accessible name.
            const std::string name = fmt::format(fmt::runtime(m_texts.cancel), entry->file_name());
            GtkWidget* cancel =
                gtk_button_new_from_icon_name("process-stop-symbolic", GTK_ICON_SIZE_MENU);
            gtk_button_set_relief(GTK_BUTTON(cancel), GTK_RELIEF_NONE);
            gtk_widget_set_focus_on_click(cancel, FALSE);
            gtk_widget_set_valign(cancel, GTK_ALIGN_CENTER);
            gtk_widget_set_tooltip_text(cancel, name.c_str());
            set_accessible(cancel, name, "");
            g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                                 auto* target = static_cast<Row*>(self);
                                 // Once: the download's end redraws the row without the button.
                                 if (auto stop = std::exchange(target->cancel, nullptr)) stop();
                             }),
                             &row);
            gtk_box_pack_end(GTK_BOX(row.content), cancel, FALSE, FALSE, 0);
        }
    }
    // The accessible name is the file name and the description is its status, so a screen reader
    // hears both for each row.
    set_accessible(row.content, entry->file_name(), entry->status_text(m_texts));
    gtk_box_pack_start(GTK_BOX(row.holder), row.content, FALSE, FALSE, 0);
    gtk_widget_show_all(row.content);
}

void DownloadDisplay::refresh_visibility() {
    QUOR_MAIN_THREAD_ONLY();
    if (m_list.entries().empty()) {
        give_keys_back();
        gtk_widget_hide(m_frame.get());
        return;
    }
    gtk_widget_show(m_frame.get());
    // While any download runs, a pending timer is removed. Once none runs, a timer starts only if
    // none is pending, so a second download ending does not restart the count.
    if (m_list.any_in_progress()) {
        if (m_linger) g_source_remove(std::exchange(m_linger, 0));
    } else if (!m_linger) {
        m_linger = g_timeout_add_seconds(static_cast<guint>(k_linger.count()),
                                         &DownloadDisplay::on_linger_over, this);
    }
}

// Returning G_SOURCE_CONTINUE while the pointer is inside repeats the check every k_linger, so the
// panel hides at the first tick after the pointer has left.
gboolean DownloadDisplay::on_linger_over(gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<DownloadDisplay*>(data);
    // Not under the user's pointer: they may be about to click.
    if (self->m_pointer_inside) return G_SOURCE_CONTINUE;
    self->m_linger = 0;
    self->hide_now();
    return G_SOURCE_REMOVE;
}

void DownloadDisplay::give_keys_back() {
    QUOR_MAIN_THREAD_ONLY();
    GtkWidget* toplevel = gtk_widget_get_toplevel(m_frame.get());
    // A panel not yet placed in a window has no focus to give back.
    if (!GTK_IS_WINDOW(toplevel)) return;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
    // Left on a widget that goes or hides, the keys would reach nothing until the page is
    // clicked again.
    if (focus && (focus == m_frame.get() || gtk_widget_is_ancestor(focus, m_frame.get()))) {
        gtk_widget_grab_focus(m_page);
    }
}

void DownloadDisplay::hide_now() {
    QUOR_MAIN_THREAD_ONLY();
    give_keys_back();
    if (m_linger) g_source_remove(std::exchange(m_linger, 0));
    // Ended downloads leave the list first; the rows whose entries are then gone are destroyed,
    // and running downloads keep their rows.
    m_list.forget_ended();
    for (auto it = m_row_of.begin(); it != m_row_of.end();) {
        if (m_list.find(it->first) == nullptr) {
            gtk_widget_destroy(it->second->holder);
            it = m_row_of.erase(it);
        } else {
            ++it;
        }
    }
    // Reset so that the pointer state from before the panel hid cannot hold back a later linger
    // timer.
    m_pointer_inside = false;
    // Downloads still running come back into view when they end.
    gtk_widget_hide(m_frame.get());
}

}  // namespace quor::platform::gtk
