/*
 * Resolves the home, config, cache and downloads folders from an Environment by XDG rules. Home
 * comes from HOME when that is absolute, else from the user database. The config and cache folders
 * come from their variables, else from a folder inside the home. downloads reads user-dirs.dirs in
 * the config folder through parse_user_dir, expanding $HOME. A missing file, no usable line, or a
 * value equal to home gives home/Downloads. system_known_folders hands out one process-wide
 * instance, built with its default Environment on first call.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace quor::platform {

namespace fs = std::filesystem;

namespace {

// An absolute path from a variable; XDG says relative values are invalid and must be ignored.
std::optional<fs::path> absolute_from(const Environment& environment, std::string_view name) {
    auto value = environment.get(name);
    if (!value || value->empty() || (*value)[0] != '/') {
        return std::nullopt;
    }
    return fs::path(*value);
}

std::optional<fs::path> home_from_user_database() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when no limit is known, so 16384 bytes are used then. A buffer still too
    // small makes getpwuid_r fail, and the home is then reported unknown.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A relative or empty home entry is refused, just like a relative HOME.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return fs::path(found->pw_dir);
}

// Strips carriage returns as well, so a file with CRLF line endings parses the same.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Undoes the shell quoting that user-dirs.dirs uses inside its double quotes.
std::string unescape(std::string_view quoted) {
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // A backslash is dropped and the next character kept as it is, so a\"b becomes a"b. A lone
        // backslash at the end is kept.
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            ++i;
        }
        out.push_back(quoted[i]);
    }
    return out;
}

}  // namespace

std::optional<fs::path> parse_user_dir(std::string_view user_dirs_text, std::string_view key,
                                       const fs::path& home) {
    std::optional<fs::path> result;
    std::size_t start = 0;
    // The `<=` still reads a last line with no newline after it. Empty text gives one empty line,
    // which is skipped.
    while (start <= user_dirs_text.size()) {
        auto end = user_dirs_text.find('\n', start);
        if (end == std::string_view::npos) {
            end = user_dirs_text.size();
        }
        const auto line = trim(user_dirs_text.substr(start, end - start));
        start = end + 1;
        // This is only a prefix test: XDG_DOWNLOAD_DIRX=... passes it, but is then skipped because
        // the next character is not '='.
        if (line.empty() || line[0] == '#' || line.substr(0, key.size()) != key) {
            continue;
        }
        auto rest = trim(line.substr(key.size()));
        if (rest.empty() || rest[0] != '=') {
            continue;
        }
        rest = trim(rest.substr(1));
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
            continue;
        }
        const std::string value = unescape(rest.substr(1, rest.size() - 2));
        constexpr std::string_view k_home_prefix = "$HOME";
        // $HOME is replaced only when it stands alone or is followed by '/'. So $HOMEX/a is
        // neither expanded nor absolute, and it is ignored.
        if (value.rfind(k_home_prefix, 0) == 0 &&
            (value.size() == k_home_prefix.size() || value[k_home_prefix.size()] == '/')) {
            const std::string tail = value.substr(k_home_prefix.size());
            // "$HOME/Downloads" gives the tail "/Downloads", and relative_path turns that into
            // "Downloads". Without it, home / "/Downloads" would drop home and give the absolute
            // "/Downloads".
            result = tail.empty() ? home : home / fs::path(tail).relative_path();
        } else if (!value.empty() && value[0] == '/') {
            result = fs::path(value);
        }
        // A later line for the same key wins, as when the file is sourced by a shell.
    }
    return result;
}

XdgKnownFolders::XdgKnownFolders(const Environment& environment) : m_environment(environment) {}

Result<fs::path> XdgKnownFolders::home() const {
    if (auto home = absolute_from(m_environment, "HOME")) {
        return *home;
    }
    if (auto home = home_from_user_database()) {
        return *home;
    }
    return unexpected("The home folder is unknown: HOME is not set and the user has no home entry");
}

// An XDG base folder: its variable when that holds an absolute path, else its folder in the home.
Result<fs::path> XdgKnownFolders::base_folder(const char* variable,
                                              const char* home_relative) const {
    if (auto folder = absolute_from(m_environment, variable)) {
        return *folder;
    }
    // The home is asked for only when the variable is unset or not absolute. Its error is passed
    // on unchanged.
    auto home = this->home();
    if (!home) {
        return unexpected(home.error());
    }
    return *home / home_relative;
}

Result<fs::path> XdgKnownFolders::roaming_app_data() const {
    return base_folder("XDG_CONFIG_HOME", ".config");
}

Result<fs::path> XdgKnownFolders::cache() const {
    return base_folder("XDG_CACHE_HOME", ".cache");
}

Result<fs::path> XdgKnownFolders::downloads() const {
    auto home = this->home();
    if (!home) {
        return unexpected(home.error());
    }
    if (auto config = roaming_app_data()) {
        std::ifstream file(*config / "user-dirs.dirs");
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            auto folder = parse_user_dir(text.str(), "XDG_DOWNLOAD_DIR", *home);
            // The user-dirs rules read a folder equal to home as "switched off".
            if (folder && *folder != *home) {
                return *folder;
            }
        }
    }
    return *home / "Downloads";
}

const KnownFolders& system_known_folders() {
    // Built on the first call (thread-safe as a function-local static) and kept for the process,
    // which is what lets the WebView's default argument refer to it.
    static const XdgKnownFolders folders;
    return folders;
}

}  // namespace quor::platform
