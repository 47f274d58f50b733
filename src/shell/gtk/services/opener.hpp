#pragma once

// Handing files and addresses to the desktop: the opener's show-in-folder (the desktop's file
// manager over D-Bus, else the folder opened with its default handler) and the shell-open command
// (the address's default handler). Nothing goes through a command shell.
//
// Threading: any thread. The file manager is asked from the main thread, without waiting there.

#include "shell/gtk/main_thread.hpp"
#include "shell/plugins.hpp"

namespace quor::shell::gtk {

// Opens an address the shell-open command accepts with the desktop's default handler.
Result<void> open_with_default_handler(const std::string& url);

class DesktopOpenerPlugin final : public OpenerPlugin {
  public:
    explicit DesktopOpenerPlugin(MainThread& main_thread) : m_main_thread(main_thread) {}
    void reveal_item_in_dir(const std::filesystem::path& path, ItemRevealed revealed) override;

  private:
    MainThread& m_main_thread;
};

class DesktopShellOpenPlugin final : public ShellOpenPlugin {
  public:
    Result<void> open(const std::string& url) override;
};

}  // namespace quor::shell::gtk
