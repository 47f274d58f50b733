#pragma once

// The shell's RGBA images as GdkPixbufs, for window and tray icons. Main thread or any thread:
// it touches no widget.

#include "platform/gtk/glib_handles.hpp"
#include "shell/image.hpp"
#include "util/result.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quor::shell::gtk {

// A pixbuf holding its own copy of the pixels (an Image may share constant data).
Result<platform::gtk::GObjectPtr<GdkPixbuf>> pixbuf_from_image(const Image& image);

}  // namespace quor::shell::gtk
