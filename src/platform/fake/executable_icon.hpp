#pragma once

// An executable icon that a test sets, counting how often it is loaded.

#include "platform/executable_icon.hpp"

#include <atomic>

namespace quor::platform::fake {

class ExecutableIcon final : public platform::ExecutableIcon {
  public:
    // By default a 32 x 32 large icon with a 16 x 16 small one, at /usr/bin/quor.
    ExecutableIcon();

    Result<std::filesystem::path> executable_path() const override { return m_path; }
    Result<AppIcon> load() const override;

    void set_executable_path(Result<std::filesystem::path> path) { m_path = std::move(path); }
    void set_icon(Result<AppIcon> icon) { m_icon = std::move(icon); }
    int load_count() const { return m_loads.load(); }

    // A square image of one colour.
    static IconImage solid_image(int size, std::uint32_t rgba);

  private:
    Result<std::filesystem::path> m_path;
    Result<AppIcon> m_icon;
    mutable std::atomic<int> m_loads{0};
};

}  // namespace quor::platform::fake
