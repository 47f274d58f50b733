#pragma once

// Raising a window where the desktop asks for proof that the user wants it: the token the desktop
// handed for this (an xdg-activation token on Wayland, a startup id on X11) from a launcher, passed
// on by a later launch, or from the notification service for a click. Without it a compositor
// refuses to raise the window ("unknown token") and a launcher waits for a startup that never
// completes. The next window presented takes the token.
//
// Threading: main thread only.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace quor::shell::gtk {

// Keeps `token` for the next window presented, in place of an older one.
void hand_activation_token(std::string token);

// Brings `window` to the user: to the workspace they are on, raised and focused, with the token
// handed last (which it uses up) or else a fresh timestamp of the display.
void present_to_user(GtkWindow* window);

}  // namespace quor::shell::gtk
