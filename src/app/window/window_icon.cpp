/*
 * Loads the executable's icon once per process and puts it on windows. load_app_icon resolves the
 * executable path, which it uses for its log lines, then loads the icon and converts the large
 * form and the optional small form into shell images. AppIconCell keeps that result behind a
 * once_flag, so every later get reuses it. reapply_window_icon first sets the shell's default
 * icon, then replaces it with the cached large form when the window has a native handle.
 */
#include "app/window/window_icon.hpp"

#include "shell/app.hpp"
#include "util/log.hpp"

namespace quor {

namespace {

// Casts the int sizes to unsigned and moves the pixel buffer into the shell image.
shell::Image to_shell_image(platform::IconImage image) {
    return shell::Image(static_cast<std::uint32_t>(image.width),
                        static_cast<std::uint32_t>(image.height), std::move(image.rgba));
}

}  // namespace

std::optional<AppIcon> load_app_icon(const platform::ExecutableIcon& source) {
    auto path = source.executable_path();
    // The path only feeds the log lines, but failing to resolve it still stops the load.
    if (!path) {
        log_line("Failed to resolve the app executable for its icon: {}", path.error());
        return std::nullopt;
    }
    auto icon = source.load();
    // A large form of zero size or without pixels counts as no icon; the small form gets no such
    // check.
    if (!icon || icon->large.width <= 0 || icon->large.height <= 0 || icon->large.rgba.empty()) {
        log_line("Failed to extract the app icon from {}.", path->string());
        return std::nullopt;
    }
    AppIcon loaded{to_shell_image(std::move(icon->large)), std::nullopt};
    // small stays nullopt when the executable offers no small form.
    if (icon->small) loaded.small = to_shell_image(std::move(*icon->small));
    return loaded;
}

const std::optional<AppIcon>& AppIconCell::get(const platform::ExecutableIcon& source) {
    // Callers that arrive during the first extraction wait for it to finish; the source passed on
    // later calls is never read.
    std::call_once(m_once, [&] { m_icon = load_app_icon(source); });
    return m_icon;
}

AppIconCell& app_icon() {
    static AppIconCell cell;
    return cell;
}

void reapply_window_icon(shell::Window& window, AppIconCell& icons) {
    shell::App& app = window.app();
    if (auto default_icon = app.default_window_icon()) {
        if (auto set = window.set_icon(*default_icon); !set) {
            log_line("Failed to re-apply the window icon: {}", set.error());
        }
    }
    // Only the first window to get here triggers an extraction; later windows reuse the cached
    // result.
    const std::optional<AppIcon>& icon = icons.get(app.executable_icon());
    if (!icon) return;
    // Without a native handle the window keeps the default icon set above.
    if (auto handle = window.native_handle(); !handle) {
        log_line("Failed to resolve the window handle for its icon: {}", handle.error());
        return;
    }
    // One icon per window here: the window manager scales it for the title bar and the switcher,
    // so the large form serves both.
    (void)window.set_icon(icon->large);
}

}  // namespace quor
