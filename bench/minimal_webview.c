/* The anchor of the start and memory figures: the least a GTK + WebKitGTK program does to show
 * one page in a window. It opens the URL and quits when the load has finished, or, with a
 * number of seconds after the URL, stays that long after the load (for the memory figure).
 * It prints "loaded <ms since start>" on standard output when the load has finished.
 *
 *   bench_minimal_webview URL [seconds to stay]
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>

static gint64 started_us;
static int stay_seconds;

static gboolean quit(gpointer data) {
    (void)data;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("loaded %.1f\n", (double)(g_get_monotonic_time() - started_us) / 1000.0);
    fflush(stdout);
    if (stay_seconds > 0) {
        g_timeout_add_seconds((guint)stay_seconds, quit, NULL);
    } else {
        gtk_main_quit();
    }
}

int main(int argc, char** argv) {
    started_us = g_get_monotonic_time();
    if (argc < 2) {
        fprintf(stderr, "usage: %s URL [seconds to stay]\n", argv[0]);
        return 2;
    }
    stay_seconds = argc > 2 ? atoi(argv[2]) : 0;
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
