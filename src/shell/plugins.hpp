#pragma once

// The shell's plugins: what the program registers on the builder (the *Spec records, with their
// settings) and what it calls on the running application (the plugin interfaces, reached through
// App). A plugin's commands for pages ("plugin:<name>|<command>") are routed by the shell itself
// and checked against the capabilities like every command.

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/shortcut.hpp"

namespace quor::shell {

class App;

// --- window state: size, position and more of every window, kept in a file ---------------------

// The properties the window-state plugin restores and saves.
namespace window_state_flags {
inline constexpr std::uint32_t size = 1;
inline constexpr std::uint32_t position = 2;
inline constexpr std::uint32_t maximized = 4;
inline constexpr std::uint32_t visible = 8;
inline constexpr std::uint32_t decorations = 16;
inline constexpr std::uint32_t fullscreen = 32;
}  // namespace window_state_flags

inline constexpr const char* k_default_window_state_file = ".window-state.json";

struct WindowStatePluginSpec {
    // None: ".window-state.json" in the application's configuration folder.
    std::optional<std::string> filename;
    std::vector<std::string> denylist;            // labels never restored or saved
    std::vector<std::string> skip_initial_state;  // labels not restored at creation
    std::uint32_t state_flags = 0;                // what is restored when a window is created
};

class WindowStatePlugin {
  public:
    virtual ~WindowStatePlugin() = default;
    // Saves the state of every window, limited to `flags`. Any thread.
    virtual Result<void> save_window_state(std::uint32_t flags) = 0;
};

// --- plugins that need no settings from the program --------------------------------------------

struct OAuthPluginSpec {};  // the OAuth redirect listener
struct HttpPluginSpec {};   // HTTP fetch for pages
// Opens URLs with the system's handlers ("plugin:shell|open"). Only http, https, mailto and tel
// addresses are opened, never through a command shell. Its page script sends clicks on links with
// target "_blank" to that command.
struct ShellOpenPluginSpec {};
class ShellOpenPlugin {
  public:
    virtual ~ShellOpenPlugin() = default;
    // Opens the URL with the system's default handler. Anything but an http, https, mailto or tel
    // URL is refused (see check_shell_open_url). Any thread.
    virtual Result<void> open(const std::string& url) = 0;
};

// The check every ShellOpenPlugin makes first: the address to open (a mailto address without the
// parameters that would attach files), or the refusal text.
Result<std::string> check_shell_open_url(const std::string& url);

// System notifications; its page script replaces window.Notification.
struct NotificationPluginSpec {};

// --- opener: shows files in the file manager, opens URLs ---------------------------------------

struct OpenerPluginSpec {
    // On: the plugin adds its own page script that takes over clicks on links. Our shell keeps
    // that script out of the pages whatever this says: its open-URL command is granted to no page,
    // so the script could only swallow Ctrl/Shift-clicks.
    bool open_links = true;
};

// How showing a file in its folder ended: shown, or the error text.
using ItemRevealed = std::function<void(Result<void>)>;

class OpenerPlugin {
  public:
    virtual ~OpenerPlugin() = default;
    // Shows the file selected in its folder in the system file manager, and returns without
    // waiting for it: a file manager that is slow to answer must not hold up the caller. The path
    // is made canonical first, so a moved or deleted file fails. `revealed` runs once with the
    // outcome, on the main thread (at once for a path that fails), unless the application ends
    // first. Any thread.
    virtual void reveal_item_in_dir(const std::filesystem::path& path, ItemRevealed revealed) = 0;
};

// --- single instance -----------------------------------------------------------------------------

// Called on the main thread of the running instance once per later launch, with that launch's
// command-line arguments and working directory. The later launch itself ends with status 0 before
// it builds anything.
using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

struct SingleInstancePluginSpec {
    SecondInstanceHandler on_second_instance;
};

// --- notifications -------------------------------------------------------------------------------

struct Notification {
    std::string title;
    std::string body;
    std::string icon;
    std::optional<std::string> sound;  // none: silent
    // Runs on the main thread when the user clicks the notification (its default action); a
    // notification dismissed or expired never runs it. None: a click does nothing here.
    std::function<void()> activated;
    // Non-empty: the name `withdraw` takes this notification by.
    std::string key;
    // Non-empty: the notification takes the place of the one shown with the same tag, in place on
    // the desktop; one of that tag not shown yet never shows.
    std::string tag;
};

// How showing a notification ended: shown, or the system's error text.
using NotificationShown = std::function<void(Result<void>)>;

class NotificationPlugin {
  public:
    virtual ~NotificationPlugin() = default;
    // Hands the notification to the system and returns without waiting for it: a notification
    // service that is slow to answer must not hold up the caller. `shown` runs once with the
    // outcome, on the main thread, unless the application ends first. Any thread.
    virtual void show(const Notification& notification, NotificationShown shown) = 0;
    // Takes the notification shown under `key` off the desktop; one not shown yet never shows.
    // An unknown key changes nothing. Any thread.
    virtual void withdraw(const std::string& key) = 0;
};

// --- global shortcut
// -------------------------------------------------------------------------------

enum class ShortcutState { pressed, released };

// Called on the main thread or on a thread of the plugin's own (key releases).
using GlobalShortcutHandler = std::function<void(App&, const Shortcut&, ShortcutState)>;

class GlobalShortcutPlugin {
  public:
    virtual ~GlobalShortcutPlugin() = default;
    // Binds the shortcut system-wide; fails when it cannot be bound (taken by another program).
    virtual Result<void> register_shortcut(const Shortcut& shortcut) = 0;
};

// What run registers on the builder, one record per plugin, in registration order.
using PluginSpec =
    std::variant<WindowStatePluginSpec, OAuthPluginSpec, HttpPluginSpec, ShellOpenPluginSpec,
                 NotificationPluginSpec, OpenerPluginSpec, SingleInstancePluginSpec>;

}  // namespace quor::shell
