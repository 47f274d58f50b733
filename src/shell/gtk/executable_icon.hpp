#pragma once

// The executable's icon on this platform: the first icon of the application's bundle, embedded in
// the executable at build time, decoded as the shell decodes images. It lives with the shell's
// backend because it uses the shell's image reader, which the platform layer below cannot see.
//
// Threading: any thread (GdkPixbuf decoding needs no display).

#include "platform/executable_icon.hpp"

#include <string>
#include <string_view>

namespace quor::shell::gtk {

class ExecutableIcon final : public platform::ExecutableIcon {
  public:
    // `embedded_path`: the resource path of the icon (the bundle's first); empty when the
    // application names none.
    explicit ExecutableIcon(std::string embedded_path)
        : m_embedded_path(std::move(embedded_path)) {}

    Result<std::filesystem::path> executable_path() const override;
    Result<platform::AppIcon> load() const override;

  private:
    std::string m_embedded_path;
};

// Decodes PNG or ICO bytes into the large image and a 16 x 16 small image (none when the image
// is that small already).
Result<platform::AppIcon> decode_app_icon(std::string_view bytes);

}  // namespace quor::shell::gtk
