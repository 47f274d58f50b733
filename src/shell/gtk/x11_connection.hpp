#pragma once

// What GDK does with the X connection that would end the application without its exit road.
//
// - A window of ours that another client destroys (an X11 system tray that exits takes the tray
//   icon docked in it along): GDK then tears the window down and frees what the server has freed
//   already; the X errors that answer are fatal to GDK. They are expected and dropped.
// - The connection lost (the X server ended, a dropped `ssh -X`): GDK ends the process at once,
//   status 1. Instead the loss is reported once, from the main loop, so the application takes its
//   exit road as far as it can go without a display.
//
// Threading: watch_x11_connection() once on the main thread, after the default display is open.
// The loss is reported on the main thread.

#include <functional>
#include <string>

namespace quor::shell::gtk {

void watch_x11_connection();

// Reports the loss of the default display's connection to `on_lost` (with the display's name),
// once, also a loss that came before; an empty handler stops the report. Without a handler a loss
// ends nothing by itself: whatever runs then finds every display call failing.
void on_display_connection_lost(std::function<void(const std::string& display)> on_lost);

// Records the loss of the default display's connection (X11 or Wayland) and has the main loop
// report it; a second loss is the same one. Any thread.
void display_connection_lost(const std::string& display);

// Whether the default display's connection is gone: what still talks to the display (a key grab
// given back, say) must leave it alone then. Any thread.
bool is_display_connection_lost();

}  // namespace quor::shell::gtk
