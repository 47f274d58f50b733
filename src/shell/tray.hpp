#pragma once

// The tray icon with its menu.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/image.hpp"

namespace quor::shell {

class App;

struct MenuItem {
    std::string id;
    std::string text;
    bool operator==(const MenuItem&) const = default;
};

// The user chose the menu item `id`.
struct MenuEvent {
    std::string id;
};

enum class MouseButton { left, right, middle };
enum class MouseButtonState { up, down };
enum class TrayIconEventKind { click, double_click, enter, move, leave };

struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::click;
    MouseButton button = MouseButton::left;
    MouseButtonState button_state = MouseButtonState::up;
};

// Both handlers run on the main thread.
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(App&, const TrayIconEvent&)>;

struct TrayOptions {
    std::vector<MenuItem> menu;  // in display order
    std::optional<Image> icon;   // none: a tray entry without an image
    MenuEventHandler on_menu_event;
    TrayIconEventHandler on_icon_event;
};

}  // namespace quor::shell
