/*
 * Resolves the user's folders through the platform's known folders. Only app_config_dir() adds to
 * what those folders return.
 */
#include "shell/paths.hpp"

#include "platform/known_folders.hpp"

namespace quor::shell {

Result<std::filesystem::path> KnownFoldersPathResolver::config_dir() const {
    return m_folders.roaming_app_data();
}

Result<std::filesystem::path> KnownFoldersPathResolver::app_config_dir() const {
    auto base = config_dir();
    if (!base) return base;
    // With an empty identifier the result would be config_dir() itself.
    if (m_identifier.empty()) return unexpected("The application has no identifier");
    return *base / m_identifier;
}

Result<std::filesystem::path> KnownFoldersPathResolver::download_dir() const {
    return m_folders.downloads();
}

Result<std::filesystem::path> KnownFoldersPathResolver::home_dir() const {
    return m_folders.home();
}

}  // namespace quor::shell
