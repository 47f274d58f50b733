/*
 * Each plugin records its calls under its own mutex, and its readers return copies, so a test
 * never reads a vector while another thread appends to it. A failure set with fail applies to
 * every later call. NotificationPlugin and OpenerPlugin pass their success answers through
 * HeldAnswers. HeldAnswers either returns an answer to the caller to give at once or keeps it
 * until release.
 */
#include "shell/fake/plugins.hpp"

#include <fmt/format.h>

#include <system_error>

namespace quor::shell::fake {

bool HeldAnswers::keep(Answer& answer) {
    std::lock_guard lock(m_mutex);
    if (!m_holding) return false;
    // The answer is moved out of the caller's variable; a true result tells the caller not to call
    // it.
    m_kept.push_back(std::move(answer));
    return true;
}

bool HeldAnswers::holding() const {
    std::lock_guard lock(m_mutex);
    return m_holding;
}

void HeldAnswers::hold() {
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void HeldAnswers::release() {
    // Kept answers are swapped out under the lock and called after the lock is gone, so an answer
    // may call hold or keep without deadlock; an answer that calls hold again starts a fresh list
    // for the next release.
    std::vector<Answer> kept;
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        kept.swap(m_kept);
    }
    for (auto& answer : kept) answer({});
}

Result<void> WindowStatePlugin::save_window_state(std::uint32_t flags) {
    std::lock_guard lock(m_mutex);
    // The save is recorded before the failure check, so a failing save still appears in saves().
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
        // A held show is shown; its answer waits.
        if (m_failure && !m_answers.holding()) {
            outcome = unexpected(*m_failure);
        } else {
            m_shown.push_back(notification);
        }
    }
    // Only a success can be kept: an error is answered at once even while holding, and every
    // answer runs outside m_mutex.
    if (outcome && m_answers.keep(shown)) return;
    shown(outcome);
}

std::vector<Notification> NotificationPlugin::shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void NotificationPlugin::withdraw(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_withdrawn.push_back(key);
}

std::vector<std::string> NotificationPlugin::withdrawn() const {
    std::lock_guard lock(m_mutex);
    return m_withdrawn;
}

void NotificationPlugin::click(std::size_t index) const {
    std::function<void()> activated;
    {
        std::lock_guard lock(m_mutex);
        // The callback is copied under the lock and called outside it, so it may show or withdraw
        // more notifications; at() throws std::out_of_range for an index past the shown list.
        activated = m_shown.at(index).activated;
    }
    if (activated) activated();
}

void NotificationPlugin::fail(std::string error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

void OpenerPlugin::reveal_item_in_dir(const std::filesystem::path& path, ItemRevealed revealed) {
    std::error_code error;
    // A path that cannot be resolved is answered with the error at once: it is not recorded and it
    // is never held.
    auto canonical = std::filesystem::canonical(path, error);
    if (error) {
        revealed(unexpected(fmt::format("Failed to show {}: {}", path.string(), error.message())));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_revealed.push_back(canonical);
    }
    if (!m_answers.keep(revealed)) revealed({});
}

std::vector<std::filesystem::path> OpenerPlugin::revealed() const {
    std::lock_guard lock(m_mutex);
    return m_revealed;
}

Result<void> ShellOpenPlugin::open(const std::string& url) {
    // A URL that check_shell_open_url refuses records nothing; what is stored is the address that
    // the check gives back, not the raw argument.
    QUOR_TRY(address, check_shell_open_url(url));
    std::lock_guard lock(m_mutex);
    m_opened.push_back(*address);
    return {};
}

std::vector<std::string> ShellOpenPlugin::opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

Result<void> GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
    std::lock_guard lock(m_mutex);
    // A failed registration is not recorded.
    if (m_failure) return unexpected(*m_failure);
    m_registered.push_back(shortcut);
    return {};
}

void GlobalShortcutPlugin::trigger(App& app, const Shortcut& shortcut, ShortcutState state) const {
    // The handler is called without the lock and without checking registered(), so a test can
    // trigger a shortcut that was never registered.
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
