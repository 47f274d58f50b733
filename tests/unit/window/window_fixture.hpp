/*
 * Gives each window test a temporary home folder, a default web-window configuration and a fake
 * app pointed at that home, made lazily. It also provides helpers that hand the app a multi-window
 * state and write or read the saved last-URL file. SetUp fills the configuration before any test
 * body runs. The make_app helpers replace the current app, so they need to come before any window
 * is built on it.
 */
#pragma once

// A fake application with its own user folders, a first window configuration like the embedded
// one (a web window on https://example.com/) and the shell configuration's names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/config/quor_config.hpp"
#include "app/config/shell_config.hpp"
#include "app/window/multi_window_state.hpp"
#include "app/window/visibility_state.hpp"
#include "shell/fake/app.hpp"

namespace quor::testing_support {

// A resizable 1200 x 780 web window with decorations hidden, used as windows[0] by the fixture's
// SetUp.
inline WindowConfig web_window(std::string url = "https://example.com/") {
    WindowConfig window;
    window.url = std::move(url);
    window.url_type = "web";
    window.width = 1200;
    window.height = 780;
    window.resizable = true;
    window.hide_window_decorations = true;
    return window;
}

class WindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and separate tests from sharing a
        // folder, and remove_all clears anything an earlier run left behind.
        m_home = std::filesystem::temp_directory_path() /
                 ("quor-window-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_home);
        std::filesystem::create_directories(m_home);
        m_config.windows.push_back(web_window());
        m_config.user_agent.linux = "Linux UA";
        m_config.user_agent.windows = "Windows UA";
        m_shell_config.product_name = "tolvine";
        m_shell_config.identifier = "com.quor.test";
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    std::shared_ptr<shell::fake::App> make_app(shell::fake::AppOptions options = {}) {
        // Home and identifier always come from the fixture, whatever the caller passed.
        options.home = m_home;
        options.identifier = m_shell_config.identifier;
        m_app = shell::fake::App::make(std::move(options));
        return m_app;
    }
    std::shared_ptr<shell::fake::App> make_app_with_monitor(Result<shell::Monitor> monitor) {
        shell::fake::AppOptions options;
        options.primary_monitor = std::move(monitor);
        return make_app(std::move(options));
    }
    std::shared_ptr<shell::fake::App> make_app_with_icon(shell::Image default_icon) {
        shell::fake::AppOptions options;
        options.default_window_icon = std::move(default_icon);
        return make_app(std::move(options));
    }
    shell::fake::App& app() {
        // Made on first use with default options when no make_app call came first.
        if (!m_app) make_app();
        return *m_app;
    }

    // The multi-window state the set-up hands the application, made from this fixture's documents.
    std::shared_ptr<MultiWindowState> manage_multi_window_state() {
        auto state = std::make_shared<MultiWindowState>();
        state->app_config = m_shell_config;
        state->quor_config = m_config;
        app().state().manage(state);
        return state;
    }

    // Named by the identifier rather than the product name, so the last-URL file sits apart from
    // the web-data folder.
    std::filesystem::path app_data_folder() const {
        return m_home / ".config" / m_shell_config.identifier;
    }
    void write_last_url_file(const std::string& text) {
        std::filesystem::create_directories(app_data_folder());
        std::ofstream(app_data_folder() / "last-url.txt", std::ios::binary) << text;
    }
    std::optional<std::string> last_url_file() const {
        std::ifstream file(app_data_folder() / "last-url.txt", std::ios::binary);
        // A file that cannot be opened gives nullopt; otherwise the whole content is returned,
        // read in binary mode.
        if (!file) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::filesystem::path m_home;
    QuorConfig m_config;
    ShellConfig m_shell_config;
    std::shared_ptr<WindowVisibilityState> m_visibility = std::make_shared<WindowVisibilityState>();
    std::shared_ptr<shell::fake::App> m_app;
};

}  // namespace quor::testing_support
