#pragma once

// Plugins for tests: they record every call and fail when a test tells them to.

#include "shell/plugins.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quor::shell::fake {

// The answers of a stand-in for a desktop service: given at once, or, once held, when the test
// releases them, as a service that is slow to answer gives them.
class HeldAnswers {
  public:
    using Answer = std::function<void(Result<void>)>;
    // Takes `answer` while holding (true); otherwise the caller answers at once.
    bool keep(Answer& answer);
    bool holding() const;
    void hold();
    // Answers what was kept, in order, with success, and stops holding.
    void release();

  private:
    mutable std::mutex m_mutex;
    bool m_holding = false;
    std::vector<Answer> m_kept;
};

class WindowStatePlugin final : public shell::WindowStatePlugin {
  public:
    explicit WindowStatePlugin(WindowStatePluginSpec spec) : m_spec(std::move(spec)) {}
    Result<void> save_window_state(std::uint32_t flags) override;

    const WindowStatePluginSpec& spec() const { return m_spec; }
    std::vector<std::uint32_t> saves() const;  // the flags of every save, in order
    void fail(std::string error);

  private:
    WindowStatePluginSpec m_spec;
    mutable std::mutex m_mutex;
    std::vector<std::uint32_t> m_saves;
    std::optional<std::string> m_failure;
};

// Answers each show at once, or, once told to hold, when the test releases the answers: the
// stand-in for a notification service that is slow to answer.
class NotificationPlugin final : public shell::NotificationPlugin {
  public:
    void show(const Notification& notification, NotificationShown shown) override;
    void withdraw(const std::string& key) override;

    std::vector<Notification> shown() const;
    std::vector<std::string> withdrawn() const;  // the keys, in order
    // The user clicks the `index`-th notification shown, as the service reports it.
    void click(std::size_t index) const;
    void fail(std::string error);
    void hold() { m_answers.hold(); }
    // Answers the held shows in order and stops holding.
    void release() { m_answers.release(); }

  private:
    mutable std::mutex m_mutex;
    std::vector<Notification> m_shown;
    std::vector<std::string> m_withdrawn;
    std::optional<std::string> m_failure;
    HeldAnswers m_answers;
};

class OpenerPlugin final : public shell::OpenerPlugin {
  public:
    explicit OpenerPlugin(OpenerPluginSpec spec) : m_spec(spec) {}
    // Like the real one, fails for a path that does not exist; records the canonical path and
    // answers at once, unless held.
    void reveal_item_in_dir(const std::filesystem::path& path, ItemRevealed revealed) override;

    const OpenerPluginSpec& spec() const { return m_spec; }
    std::vector<std::filesystem::path> revealed() const;
    // Keeps the answers of later reveals, as a file manager that does not answer yet.
    void hold() { m_answers.hold(); }
    // Answers the held reveals in order and stops holding.
    void release() { m_answers.release(); }

  private:
    OpenerPluginSpec m_spec;
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_revealed;
    HeldAnswers m_answers;
};

// Records the URLs it would open; refuses what the real one refuses.
class ShellOpenPlugin final : public shell::ShellOpenPlugin {
  public:
    Result<void> open(const std::string& url) override;
    std::vector<std::string> opened() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

class GlobalShortcutPlugin final : public shell::GlobalShortcutPlugin {
  public:
    explicit GlobalShortcutPlugin(GlobalShortcutHandler handler) : m_handler(std::move(handler)) {}
    Result<void> register_shortcut(const Shortcut& shortcut) override;

    // Calls the handler as the plugin does when the keys are pressed or released.
    void trigger(App& app, const Shortcut& shortcut, ShortcutState state) const;
    std::vector<Shortcut> registered() const;
    void fail(std::string error);

  private:
    GlobalShortcutHandler m_handler;
    mutable std::mutex m_mutex;
    std::vector<Shortcut> m_registered;
    std::optional<std::string> m_failure;
};

}  // namespace quor::shell::fake
