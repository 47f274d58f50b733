#include "shell/fake/plugins.hpp"

#include <fmt/format.h>

#include <system_error>

namespace quor::shell::fake {

Result<void> WindowStatePlugin::save_window_state(std::uint32_t flags) {
    std::lock_guard lock(m_mutex);
    m_saves.push_back(flags);
    if (m_failure) return unexpected(*m_failure);
    return {};
}

std::vector<std::uint32_t> WindowStatePlugin::saves() const {
    std::lock_guard lock(m_mutex);
    return m_saves;
}

void WindowStatePlugin::fail(std::string error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

void NotificationPlugin::show(const Notification& notification, NotificationShown shown) {
    Result<void> outcome;
    {
        std::lock_guard lock(m_mutex);
        if (m_holding) {
            m_shown.push_back(notification);
            m_held.push_back(std::move(shown));
            return;
        }
        if (m_failure) {
            outcome = unexpected(*m_failure);
        } else {
            m_shown.push_back(notification);
        }
    }
    shown(outcome);
}

void NotificationPlugin::hold() {
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void NotificationPlugin::release() {
    std::vector<NotificationShown> held;
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        held.swap(m_held);
    }
    for (auto& shown : held) shown({});
}

std::vector<Notification> NotificationPlugin::shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void NotificationPlugin::fail(std::string error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

Result<void> OpenerPlugin::reveal_item_in_dir(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return unexpected(fmt::format("Failed to show {}: {}", path.string(), error.message()));
    std::lock_guard lock(m_mutex);
    m_revealed.push_back(canonical);
    return {};
}

std::vector<std::filesystem::path> OpenerPlugin::revealed() const {
    std::lock_guard lock(m_mutex);
    return m_revealed;
}

Result<void> ShellOpenPlugin::open(const std::string& url) {
    if (auto allowed = check_shell_open_url(url); !allowed) return allowed;
    std::lock_guard lock(m_mutex);
    m_opened.push_back(url);
    return {};
}

std::vector<std::string> ShellOpenPlugin::opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

Result<void> GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
    std::lock_guard lock(m_mutex);
    if (m_failure) return unexpected(*m_failure);
    m_registered.push_back(shortcut);
    return {};
}

void GlobalShortcutPlugin::trigger(App& app, const Shortcut& shortcut, ShortcutState state) const {
    if (m_handler) m_handler(app, shortcut, state);
}

std::vector<Shortcut> GlobalShortcutPlugin::registered() const {
    std::lock_guard lock(m_mutex);
    return m_registered;
}

void GlobalShortcutPlugin::fail(std::string error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

}  // namespace quor::shell::fake
