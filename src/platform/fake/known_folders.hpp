#pragma once

// Known folders that a test sets, each either a path or an error text.

#include "platform/known_folders.hpp"

namespace quor::platform::fake {

class KnownFolders final : public platform::KnownFolders {
  public:
    // All below one root, as on a fresh account: <root>/.config, <root>/.cache, <root>/Downloads,
    // <root>.
    explicit KnownFolders(const std::filesystem::path& root)
        : m_roaming(root / ".config"),
          m_cache(root / ".cache"),
          m_downloads(root / "Downloads"),
          m_home(root) {}

    Result<std::filesystem::path> roaming_app_data() const override { return m_roaming; }
    Result<std::filesystem::path> cache() const override { return m_cache; }
    Result<std::filesystem::path> downloads() const override { return m_downloads; }
    Result<std::filesystem::path> home() const override { return m_home; }

    void set_roaming_app_data(Result<std::filesystem::path> value) { m_roaming = std::move(value); }
    void set_downloads(Result<std::filesystem::path> value) { m_downloads = std::move(value); }
    void set_home(Result<std::filesystem::path> value) { m_home = std::move(value); }

  private:
    Result<std::filesystem::path> m_roaming;
    Result<std::filesystem::path> m_cache;
    Result<std::filesystem::path> m_downloads;
    Result<std::filesystem::path> m_home;
};

}  // namespace quor::platform::fake
