#pragma once

// The wrapper configuration: what one wrapped site's application looks like and how it behaves.
// Read once at start-up from the embedded quor.json and never changed afterwards, so every holder
// reads its own copy without locks.

#include "util/json_reader.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quor {

// One value per platform. Only the value of the platform the program is built for is read.
// (The member `linux` relies on strict C++ mode: GNU mode predefines a macro of that name.)
template <class T>
struct PlatformSpecific {
    T macos{};
    T linux{};
    T windows{};

    const T& for_this_platform() const {
#if defined(_WIN32)
        return windows;
#elif defined(__APPLE__)
        return macos;
#else
        return linux;
#endif
    }

    bool operator==(const PlatformSpecific&) const = default;
};

// The options of one window, in the document's declaration order.
struct WindowConfig {
    std::string url;
    bool hide_title_bar = false;
    bool transparent_title_bar = false;
    bool hide_window_decorations = false;
    bool fullscreen = false;
    bool maximize = false;
    double width = 0;
    double height = 0;
    bool resizable = false;
    std::string url_type;  // "web" or "local"
    bool always_on_top = false;
    bool dark_mode = false;
    bool disabled_web_shortcuts = false;
    std::string activation_shortcut;  // empty: no global shortcut
    bool hide_on_close = false;
    bool incognito = false;
    bool restore_last_url = true;
    bool password_autosave = false;
    std::optional<std::string> title;  // absent: the product name
    bool enable_wasm = false;
    bool new_window = false;
    bool start_to_tray = false;
    bool force_internal_navigation = false;
    std::string internal_url_regex;
    bool enable_find = false;
    bool navigation_buttons = false;
    std::uint32_t zoom = 100;
    double min_width = 0;
    double min_height = 0;
    bool ignore_certificate_errors = false;

    bool operator==(const WindowConfig&) const = default;
};

// One key of a window's options: its name in the document, the member it fills, and whether the
// document must give it. A key the document may leave out takes the member's initial value above.
struct WindowField {
    using Member =
        std::variant<std::string WindowConfig::*, bool WindowConfig::*, double WindowConfig::*,
                     std::uint32_t WindowConfig::*, std::optional<std::string> WindowConfig::*>;
    std::string_view key;
    Member member;
    json::Presence presence = json::Presence::required;
};

// Every window key in declaration order: the reader, the record mapper and the writer follow it.
std::span<const WindowField> window_fields();

struct QuorConfig {
    std::vector<WindowConfig> windows;  // element 0 shapes every window
    PlatformSpecific<std::string> user_agent;
    PlatformSpecific<bool> system_tray;
    std::string system_tray_path;  // empty: the default window icon
    std::string proxy_url;         // empty: no proxy
    std::string download_dir;      // empty: the user's download folder
    bool basic_auth = false;
    bool multi_instance = false;
    bool multi_window = false;
    bool launch_at_login = false;
    std::vector<std::string> content_blocking;

    // Set by no document: the reader leaves them absent and false.
    std::optional<std::string> extra_script;
    bool use_app_identifier = false;

    bool operator==(const QuorConfig&) const = default;
};

// An independent deep copy, for holders that outlive the one they were given.
QuorConfig copy_quor_config(const QuorConfig& config);

// Reads quor.json. Record keys are strict (required, unique, typed); other members are skipped.
Result<QuorConfig, json::ReadError> load_quor_config(std::string_view text);

// The record descriptions the reader uses, for readers of the same records elsewhere.
const json::RecordSpec& window_config_spec();
const json::RecordSpec& quor_config_spec();

}  // namespace quor
