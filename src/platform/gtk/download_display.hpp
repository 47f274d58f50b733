#pragma once

// The window's download display: WebKitGTK shows nothing of the downloads a web view performs, so
// this small panel over the page's bottom right corner lists them, as a browser's download list
// does: each file's name, its progress, and how it ended (saved, or failed with the reason). A
// click on a saved file shows it in the file manager. The panel appears with a download and hides
// itself a while after the last one has ended (not while the pointer rests on it), forgetting the
// ended ones; its close button hides it at once. It never keeps the keyboard from the page: a
// click on it leaves the keys where they were, and keys it holds go back to the page before it
// hides or drops the widget holding them.
//
// Threading: main thread only (GTK).

#include "platform/download_list.hpp"
#include "platform/gtk/glib_handles.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quor::platform::gtk {

// True when WebKit says a download has finished but received less than the server announced:
// a server that closes the connection early ends the body without an error WebKit notices.
bool download_arrived_incomplete(WebKitDownload* download);

class DownloadDisplay {
  public:
    // Lies over `page`, which gets the keyboard back from it. Its texts in `language`, by default
    // the user's UI language.
    explicit DownloadDisplay(GtkWidget* page,
                             TextLanguage language = text_language(user_default_ui_language()));
    ~DownloadDisplay();
    DownloadDisplay(const DownloadDisplay&) = delete;
    DownloadDisplay& operator=(const DownloadDisplay&) = delete;

    // The panel, to be laid over the web view (it places itself at the bottom right).
    GtkWidget* widget() const { return m_frame.get(); }

    // Follows a download WebKit writes to `destination`, from now to its end. While it runs, its
    // row offers a cancel button, which calls `cancel`.
    void follow(WebKitDownload* download, const std::filesystem::path& destination,
                std::function<void()> cancel);

    // How long the panel stays once nothing is in progress any more.
    static constexpr std::chrono::seconds k_linger{8};

  private:
    struct Row;

    void update(Row& row);
    void render(Row& row);
    void refresh_visibility();
    void hide_now();
    // Hands the keyboard to the page if a widget of the panel holds it.
    void give_keys_back();
    static gboolean on_linger_over(gpointer self);

    GtkWidget* m_page;
    const DownloadTexts& m_texts;
    DownloadList m_list;
    GObjectPtr<GtkWidget> m_frame;
    GtkWidget* m_rows = nullptr;  // the box of rows, owned by the frame
    std::map<std::uint64_t, std::unique_ptr<Row>> m_row_of;
    SignalConnection m_close;
    guint m_linger = 0;
    bool m_pointer_inside = false;
};

}  // namespace quor::platform::gtk
