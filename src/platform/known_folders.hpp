#pragma once

// The user's well-known folders: where per-user application data lives, where downloads go and the
// home folder. On this platform they follow the XDG base-directory and user-directory rules:
// application data in $XDG_CONFIG_HOME (default ~/.config), caches in $XDG_CACHE_HOME (default
// ~/.cache), downloads in the XDG download folder named in user-dirs.dirs (default ~/Downloads),
// home in $HOME (else the user database).
//
// Threading: implementations are read-only after construction and safe to share between threads.

#include "platform/environment.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <string_view>

namespace quor::platform {

class KnownFolders {
  public:
    virtual ~KnownFolders() = default;
    // The per-user application data folder (what Windows calls the roaming AppData folder).
    virtual Result<std::filesystem::path> roaming_app_data() const = 0;
    // The per-user folder for data that may be deleted at any time (the web engine's cache).
    virtual Result<std::filesystem::path> cache() const = 0;
    virtual Result<std::filesystem::path> downloads() const = 0;
    virtual Result<std::filesystem::path> home() const = 0;
};

// The XDG folders, read from the given environment each time they are asked for. Nothing is
// created: callers create the folders they write into.
class XdgKnownFolders final : public KnownFolders {
  public:
    explicit XdgKnownFolders(const Environment& environment = process_environment());

    Result<std::filesystem::path> roaming_app_data() const override;
    Result<std::filesystem::path> cache() const override;
    Result<std::filesystem::path> downloads() const override;
    Result<std::filesystem::path> home() const override;

  private:
    Result<std::filesystem::path> base_folder(const char* variable,
                                              const char* home_relative) const;
    const Environment& m_environment;
};

// The folders of the user running this process.
const KnownFolders& system_known_folders();

// The value of one entry of a user-dirs.dirs text (`XDG_DOWNLOAD_DIR="$HOME/Downloads"`), with
// "$HOME" expanded; nothing when the entry is missing, malformed or not absolute.
std::optional<std::filesystem::path> parse_user_dir(std::string_view user_dirs_text,
                                                    std::string_view key,
                                                    const std::filesystem::path& home);

}  // namespace quor::platform
