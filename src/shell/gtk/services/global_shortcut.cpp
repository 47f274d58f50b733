/*
 * Binds system-wide shortcuts on X11 through keybinder and reports each press and its release to
 * the handler. Key code names are turned into X keysym names and keybinder accelerator strings,
 * and bind_here, run on the main thread through query, keeps one heap-allocated Binding per
 * accelerator. Presses reach on_pressed both from keybinder and from a root-window filter that
 * matches key code and modifiers. The first one reports the press and starts a 15 ms poll of the
 * keymap, which reports the release once the key is up. create must have checked for an X11
 * display and initialised keybinder before anything is bound.
 */
#include "shell/gtk/services/global_shortcut.hpp"

#include "shell/app.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/x11_connection.hpp"
#include "util/main_thread_check.hpp"

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <array>
#include <cctype>
#include <string_view>
#include <unordered_map>

namespace quor::shell::gtk {

// The table is tried first, then patterns: "KeyA" gives "a", "Digit5" gives "5", "Numpad7" gives
// "KP_7" and "F12" stays "F12". Anything else, such as "KeyAB", "Key" or "F", gives none.
std::optional<std::string> x11_key_name(const std::string& code) {
    static const std::unordered_map<std::string_view, std::string_view> names = {
        {"Backquote", "grave"},
        {"Backslash", "backslash"},
        {"BracketLeft", "bracketleft"},
        {"BracketRight", "bracketright"},
        {"Comma", "comma"},
        {"Equal", "equal"},
        {"Minus", "minus"},
        {"Period", "period"},
        {"Quote", "apostrophe"},
        {"Semicolon", "semicolon"},
        {"Slash", "slash"},
        {"Backspace", "BackSpace"},
        {"CapsLock", "Caps_Lock"},
        {"Enter", "Return"},
        {"Space", "space"},
        {"Tab", "Tab"},
        {"Delete", "Delete"},
        {"End", "End"},
        {"Home", "Home"},
        {"Insert", "Insert"},
        {"PageDown", "Page_Down"},
        {"PageUp", "Page_Up"},
        {"PrintScreen", "Print"},
        {"ScrollLock", "Scroll_Lock"},
        {"Pause", "Pause"},
        {"NumLock", "Num_Lock"},
        {"ArrowDown", "Down"},
        {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"},
        {"ArrowUp", "Up"},
        {"NumpadAdd", "KP_Add"},
        {"NumpadDecimal", "KP_Decimal"},
        {"NumpadDivide", "KP_Divide"},
        {"NumpadEnter", "KP_Enter"},
        {"NumpadEqual", "KP_Equal"},
        {"NumpadMultiply", "KP_Multiply"},
        {"NumpadSubtract", "KP_Subtract"},
        {"Escape", "Escape"},
        {"AudioVolumeDown", "XF86AudioLowerVolume"},
        {"AudioVolumeUp", "XF86AudioRaiseVolume"},
        {"AudioVolumeMute", "XF86AudioMute"},
        {"MediaPlay", "XF86AudioPlay"},
        {"MediaPause", "XF86AudioPause"},
        {"MediaPlayPause", "XF86AudioPlay"},
        {"MediaStop", "XF86AudioStop"},
        {"MediaTrackNext", "XF86AudioNext"},
        {"MediaTrackPrevious", "XF86AudioPrev"},
    };
    if (auto found = names.find(code); found != names.end()) return std::string(found->second);
    const auto suffix = [&](std::string_view prefix) -> std::optional<std::string> {
        // The prefix must be strictly shorter than the code, so a bare "Key" or "Digit" gives
        // none.
        if (code.size() <= prefix.size() || code.compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;
        return code.substr(prefix.size());
    };
    // Only a single capital letter qualifies, and it becomes the lower-case keysym of the
    // unshifted key; Shift travels in the modifiers.
    if (auto letter = suffix("Key");
        letter && letter->size() == 1 && std::isupper(static_cast<unsigned char>((*letter)[0]))) {
        return std::string(
            1, static_cast<char>(std::tolower(static_cast<unsigned char>((*letter)[0]))));
    }
    if (auto digit = suffix("Digit");
        digit && digit->size() == 1 && std::isdigit(static_cast<unsigned char>((*digit)[0]))) {
        return *digit;
    }
    if (auto digit = suffix("Numpad");
        digit && digit->size() == 1 && std::isdigit(static_cast<unsigned char>((*digit)[0]))) {
        return "KP_" + *digit;
    }
    // An "F" followed only by digits passes unchanged; "Fn" fails because 'n' is not a digit.
    if (code.size() >= 2 && code[0] == 'F' &&
        code.find_first_not_of("0123456789", 1) == std::string::npos) {
        return code;
    }
    return std::nullopt;
}

// Modifier names are always appended in the order control, alt, shift, super, so each combination
// has exactly one text. For example, Ctrl+Shift with "KeyS" gives "<Ctrl><Shift>s", and the
// duplicate check in bind_here relies on that.
std::optional<std::string> shortcut_text(const Shortcut& shortcut, const ModifierNames& names) {
    auto key = x11_key_name(shortcut.key);
    if (!key) return std::nullopt;
    std::string text;
    if (shortcut.modifiers & modifiers::control) text += names.control;
    if (shortcut.modifiers & modifiers::alt) text += names.alt;
    if (shortcut.modifiers & modifiers::shift) text += names.shift;
    if (shortcut.modifiers & modifiers::super) text += names.super;
    return text + *key;
}

Result<std::string> keybinder_accelerator(const Shortcut& shortcut) {
    auto accelerator = shortcut_text(shortcut, {"<Ctrl>", "<Alt>", "<Shift>", "<Super>"});
    if (!accelerator) {
        return unexpected(fmt::format("The key {} cannot be bound on X11", shortcut.key));
    }
    return *accelerator;
}

// One bound shortcut; the watch for its release runs while the keys are down.
struct KeybinderGlobalShortcutPlugin::Binding {
    // Back-pointer for the static callbacks, which get only the Binding.
    KeybinderGlobalShortcutPlugin* plugin;
    Shortcut shortcut;
    std::string accelerator;
    // Stays 0 without an X11 display or for an unknown keysym; the filter then never matches it,
    // and the release is reported at the first poll.
    KeyCode keycode = 0;
    unsigned int x_modifiers = 0;
    guint release_watch = 0;
};

namespace {

// The modifiers a shortcut names; the others (Caps Lock, Num Lock, Scroll Lock, AltGr) may be in
// any state when it is pressed.
constexpr unsigned int k_shortcut_modifier_mask = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

// Builds the same four modifiers as X masks, so that they can be compared with an event's state
// after k_shortcut_modifier_mask.
unsigned int x11_modifier_mask(std::uint32_t shortcut_modifiers) {
    unsigned int mask = 0;
    if (shortcut_modifiers & modifiers::control) mask |= ControlMask;
    if (shortcut_modifiers & modifiers::alt) mask |= Mod1Mask;
    if (shortcut_modifiers & modifiers::shift) mask |= ShiftMask;
    if (shortcut_modifiers & modifiers::super) mask |= Mod4Mask;
    return mask;
}

bool key_is_down(Display* display, KeyCode keycode) {
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    // XQueryKeymap fills 32 bytes, one bit per key code from 0 to 255. For example, key code 38 is
    // byte 4, bit 6.
    return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

Display* x11_display() {
    GdkDisplay* display = gdk_display_get_default();
    // Gives null on any non-X11 GDK backend, which create turns into "not supported".
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

KeybinderGlobalShortcutPlugin::KeybinderGlobalShortcutPlugin(shell::App& app,
                                                             MainThread& main_thread,
                                                             GlobalShortcutHandler handler)
    : m_app(app), m_main_thread(main_thread), m_handler(std::move(handler)) {}

Result<std::unique_ptr<KeybinderGlobalShortcutPlugin>> KeybinderGlobalShortcutPlugin::create(
    shell::App& app, MainThread& main_thread, GlobalShortcutHandler handler) {
    // Runs on the main thread, where GDK and keybinder are used; an error from query is passed on
    // as it is.
    auto supported = main_thread.query<void>([]() -> Result<void> {
        if (!x11_display())
            return unexpected("Global shortcuts are not supported on this platform");
        // The static initialiser makes keybinder_init run once per process, however many plugins
        // are created.
        static const bool initialised = [] {
            keybinder_init();
            return true;
        }();
        (void)initialised;
        return {};
    });
    if (!supported) return unexpected(supported.error());
    return std::unique_ptr<KeybinderGlobalShortcutPlugin>(
        new KeybinderGlobalShortcutPlugin(app, main_thread, std::move(handler)));
}

KeybinderGlobalShortcutPlugin::~KeybinderGlobalShortcutPlugin() {
    // The filter goes first, so that no press reaches bindings that are being torn down.
    if (m_filtering) {
        gdk_window_remove_filter(gdk_get_default_root_window(),
                                 &KeybinderGlobalShortcutPlugin::filter_key_press, this);
    }
    // The grabs went with a lost display, and keybinder would call X on the dead connection.
    const bool display_lost = is_display_connection_lost();
    for (auto& [accelerator, binding] : m_bindings) {
        // Each pending release watch points at its Binding, which is freed with m_bindings, so it
        // is removed here.
        if (binding->release_watch) g_source_remove(binding->release_watch);
        if (!display_lost) keybinder_unbind_all(accelerator.c_str());
    }
}

Result<void> KeybinderGlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
    // A worker caller blocks until the main thread has bound the shortcut; a main-thread caller
    // binds at once.
    return m_main_thread.query<void>([this, shortcut] { return bind_here(shortcut); });
}

Result<void> KeybinderGlobalShortcutPlugin::bind_here(const Shortcut& shortcut) {
    QUOR_MAIN_THREAD_ONLY();
    QUOR_TRY(accelerator, keybinder_accelerator(shortcut));
    // The same key and modifiers given twice produce the same accelerator text, so the second
    // registration is refused.
    if (m_bindings.contains(*accelerator)) {
        return unexpected(fmt::format("The shortcut {} is registered already", *accelerator));
    }
    auto binding = std::make_unique<Binding>(Binding{this, shortcut, *accelerator});
    binding->x_modifiers = x11_modifier_mask(shortcut.modifiers);
    if (Display* display = x11_display()) {
        // x11_key_name cannot give none here, since the accelerator above was built from it.
        binding->keycode =
            XKeysymToKeycode(display, XStringToKeysym(x11_key_name(shortcut.key)->c_str()));
    }
    // If binding fails, the Binding is freed on return and nothing is recorded.
    if (!keybinder_bind(accelerator->c_str(), &KeybinderGlobalShortcutPlugin::on_pressed,
                        binding.get())) {
        return unexpected(fmt::format(
            "The shortcut {} cannot be bound (is it taken by another program?)", *accelerator));
    }
    // The unique_ptr keeps the Binding at a fixed address while the map changes, since keybinder
    // and the timeout hold that pointer.
    m_bindings.emplace(*accelerator, std::move(binding));
    // One root-window filter serves every binding, and it is added with the first one.
    if (!m_filtering) {
        gdk_window_add_filter(gdk_get_default_root_window(),
                              &KeybinderGlobalShortcutPlugin::filter_key_press, this);
        m_filtering = true;
    }
    return {};
}

// keybinder grabs a shortcut with Caps Lock on too, yet then reads the key as its capital letter
// and matches nothing: the shortcut would go dead while Caps Lock is on. This filter matches the
// grabbed presses itself, by key code and the shortcut's own modifiers. Where keybinder matches as
// well, the second report of one press is dropped by on_pressed, as a repeat.
GdkFilterReturn KeybinderGlobalShortcutPlugin::filter_key_press(GdkXEvent* xevent, GdkEvent*,
                                                                gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    const auto* event = static_cast<const XEvent*>(xevent);
    // The filter always continues, so GDK and keybinder still see every event.
    if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
    auto* self = static_cast<KeybinderGlobalShortcutPlugin*>(data);
    for (auto& [accelerator, binding] : self->m_bindings) {
        // For example, Ctrl+Shift+S with Caps Lock on has state Control|Shift|Lock; the mask drops
        // Lock and leaves Control|Shift, which matches.
        if (binding->keycode == event->xkey.keycode &&
            (event->xkey.state & k_shortcut_modifier_mask) == binding->x_modifiers) {
            on_pressed(accelerator.c_str(), binding.get());
            // A press goes to one binding at most.
            break;
        }
    }
    return GDK_FILTER_CONTINUE;
}

void KeybinderGlobalShortcutPlugin::on_pressed(const char*, void* data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* binding = static_cast<Binding*>(data);
    auto* self = binding->plugin;
    // The grab repeats presses while the key is held: one press until it is released.
    if (binding->release_watch) return;
    if (self->m_handler) self->m_handler(self->m_app, binding->shortcut, ShortcutState::pressed);
    // Polls the keymap every 15 ms with the Binding as data; while this id is nonzero, further
    // presses are ignored.
    binding->release_watch =
        g_timeout_add(15, &KeybinderGlobalShortcutPlugin::watch_release, binding);
}

int KeybinderGlobalShortcutPlugin::watch_release(void* data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* binding = static_cast<Binding*>(data);
    Display* display = x11_display();
    // With no display or no key code, the key counts as released at the first poll.
    if (display && binding->keycode && key_is_down(display, binding->keycode))
        return G_SOURCE_CONTINUE;
    // Cleared before the handler runs, so the next press starts a fresh report; returning
    // G_SOURCE_REMOVE ends this poll.
    binding->release_watch = 0;
    auto* self = binding->plugin;
    if (self->m_handler) self->m_handler(self->m_app, binding->shortcut, ShortcutState::released);
    return G_SOURCE_REMOVE;
}

}  // namespace quor::shell::gtk
