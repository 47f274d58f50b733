#pragma once

// System-wide shortcuts on X11 (keybinder grabs the keys on the root window, with and without the
// lock modifiers). Key presses come from the grab; a release is noticed by watching the key's
// state until it is up.
//
// Threading: register_shortcut() may be called from any thread and binds on the main thread.
// The handler runs on the main thread, for presses and releases alike.

#include "shell/plugins.hpp"

#include <gdk/gdk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quor::shell {
class App;
}

namespace quor::shell::gtk {

class MainThread;

// The X key name for a shortcut's key code name ("KeyQ" -> "q", "ArrowUp" -> "Up"), or none.
std::optional<std::string> x11_key_name(const std::string& code);
// How a text of keys names each modifier, before the key.
struct ModifierNames {
    const char* control;
    const char* alt;
    const char* shift;
    const char* super;
};
// The shortcut's modifiers by `names`, then the X key name of its key; none for a key without one.
std::optional<std::string> shortcut_text(const Shortcut& shortcut, const ModifierNames& names);
// The accelerator text keybinder binds ("<Ctrl><Alt>q"), or the reason there is none.
Result<std::string> keybinder_accelerator(const Shortcut& shortcut);

class KeybinderGlobalShortcutPlugin final : public GlobalShortcutPlugin {
  public:
    // Fails where the session has no X11 display.
    static Result<std::unique_ptr<KeybinderGlobalShortcutPlugin>> create(
        shell::App& app, MainThread& main_thread, GlobalShortcutHandler handler);
    ~KeybinderGlobalShortcutPlugin() override;

    Result<void> register_shortcut(const Shortcut& shortcut) override;

  private:
    struct Binding;

    KeybinderGlobalShortcutPlugin(shell::App& app, MainThread& main_thread,
                                  GlobalShortcutHandler handler);
    Result<void> bind_here(const Shortcut& shortcut);
    static void on_pressed(const char* accelerator, void* binding);
    static int watch_release(void* binding);
    // Sees the grabbed key presses on the root window; see the .cpp for why.
    static GdkFilterReturn filter_key_press(GdkXEvent* xevent, GdkEvent* event, gpointer plugin);

    shell::App& m_app;
    MainThread& m_main_thread;
    GlobalShortcutHandler m_handler;
    std::map<std::string, std::unique_ptr<Binding>> m_bindings;  // by accelerator
    bool m_filtering = false;
};

}  // namespace quor::shell::gtk
