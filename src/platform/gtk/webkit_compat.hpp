#pragma once

// Every WebKitGTK and GTK version difference the backend cares about, in one place.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "platform/gtk/glib_handles.hpp"

namespace quor::platform::gtk::compat {

// The download destination is a local path from WebKitGTK 2.40 on (API 4.1), a file URI before.
inline void set_download_destination(WebKitDownload* download, const std::filesystem::path& path) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
    webkit_download_set_destination(download, path.c_str());
#else
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    webkit_download_set_destination(download, uri.get());
#endif
}

// Script message handlers with a reply, in a named world, arrived in 2.40.
static_assert(WEBKIT_CHECK_VERSION(2, 40, 0),
              "the command transport needs script message handlers with reply (WebKitGTK 2.40)");

}  // namespace quor::platform::gtk::compat
