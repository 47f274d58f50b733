#pragma once

// The shell's path resolver: the user's folders as this platform names them.
//
// Threading: any thread. Nothing is created; a folder that cannot be determined is an error.

#include "util/result.hpp"

#include <filesystem>
#include <string>

namespace quor::platform {
class KnownFolders;
}

namespace quor::shell {

class PathResolver {
  public:
    virtual ~PathResolver() = default;
    // The user's configuration folder ($XDG_CONFIG_HOME, default ~/.config).
    virtual Result<std::filesystem::path> config_dir() const = 0;
    // config_dir() joined with the application identifier.
    virtual Result<std::filesystem::path> app_config_dir() const = 0;
    // The user's Downloads folder.
    virtual Result<std::filesystem::path> download_dir() const = 0;
    // The user's home folder.
    virtual Result<std::filesystem::path> home_dir() const = 0;
};

// The resolver every backend uses: the platform's known folders and the application identifier.
class KnownFoldersPathResolver final : public PathResolver {
  public:
    // `folders` must outlive the resolver.
    KnownFoldersPathResolver(const platform::KnownFolders& folders, std::string identifier)
        : m_folders(folders), m_identifier(std::move(identifier)) {}

    Result<std::filesystem::path> config_dir() const override;
    Result<std::filesystem::path> app_config_dir() const override;
    Result<std::filesystem::path> download_dir() const override;
    Result<std::filesystem::path> home_dir() const override;

  private:
    const platform::KnownFolders& m_folders;
    std::string m_identifier;
};

}  // namespace quor::shell
