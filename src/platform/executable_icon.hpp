#pragma once

// The icon carried by the program's own executable, for the windows' title bars and task bar
// entries. On this platform the executable carries its icon as an embedded file (the first icon of
// the application's bundle) rather than as an icon resource; the backend decodes it.
//
// Threading: implementations are safe to call from any thread; callers keep the result (decoding
// is not free).

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quor::platform {

// A raw image: 4 bytes a pixel in the order red, green, blue, alpha, rows from top to bottom.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The large form (task bar, switcher) and, when the executable offers one, the small form
// (title bar).
struct AppIcon {
    IconImage large;
    std::optional<IconImage> small;
};

class ExecutableIcon {
  public:
    virtual ~ExecutableIcon() = default;
    // The full path of the running executable.
    virtual Result<std::filesystem::path> executable_path() const = 0;
    // The executable's icon; an error when it carries none or it cannot be decoded.
    virtual Result<AppIcon> load() const = 0;
};

// The path of the running executable, as the kernel reports it.
Result<std::filesystem::path> running_executable_path();

}  // namespace quor::platform
