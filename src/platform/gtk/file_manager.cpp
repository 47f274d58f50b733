/*
 * Reveals a file through a chain of asynchronous callbacks: `reveal_in_file_manager` allocates a
 * `Reveal` holding the file and `done`, asks for the session bus, `on_bus` calls ShowItems and
 * `on_shown` reads the reply. Each callback takes the `Reveal` back into a `unique_ptr` and
 * releases it only when passing it to the next call, so it is freed exactly once at the chain's
 * end. Any failure along the way falls back to opening the parent folder.
 */
#include "platform/gtk/file_manager.hpp"

#include "platform/gtk/glib_handles.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace quor::platform::gtk {

namespace {

// A file manager that has not answered by then is taken for absent.
constexpr int k_answer_ms = 5000;

struct Reveal {
    std::filesystem::path file;
    std::function<void(Result<void>)> done;

    std::string uri(const std::filesystem::path& path) const {
        GCharPtr text(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        return text.str();
    }

    // `done` runs once here, with the launch error or success.
    void open_folder() {
        GErrorHolder error;
        const std::string folder = uri(file.parent_path());
        if (!g_app_info_launch_default_for_uri(folder.c_str(), nullptr, error.out())) {
            done(unexpected(error.error_text()));
        } else {
            done({});
        }
    }
};

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    // The error is dropped: any failed or timed-out call, whatever its cause, falls back to
    // opening the folder.
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    if (reply) {
        reveal->done({});
    } else {
        reveal->open_folder();
    }
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
    if (!bus) {
        reveal->open_folder();
        return;
    }
    const std::string item = reveal->uri(reveal->file);
    // The array ends with a null pointer, as the `^as` format needs.
    const gchar* items[] = {item.c_str(), nullptr};
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, k_answer_ms, nullptr, &on_shown, reveal.release());
}

}  // namespace

void reveal_in_file_manager(const std::filesystem::path& file,
                            std::function<void(Result<void>)> done) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_bus, new Reveal{file, std::move(done)});
}

}  // namespace quor::platform::gtk
