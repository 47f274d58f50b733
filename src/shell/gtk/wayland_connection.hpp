#pragma once

// What GDK does with the Wayland connection that would end the application without its exit road.
//
// GDK ends the process at once, status 1, when the compositor goes away (it logs "Error reading
// events from display: Broken pipe" or "Lost connection to Wayland compositor." first): a crashed
// or restarted compositor, a session that ends under the application. Instead the loss is reported
// as a lost X display is (x11_connection.hpp), so the application takes its one exit road. GDK's
// own event source is never run again after the loss: each of its steps would end the process.
//
// Threading: watch_wayland_connection() once on the main thread, after the default display is open.
// The loss is reported on the main thread.

namespace quor::shell::gtk {

void watch_wayland_connection();

}  // namespace quor::shell::gtk
