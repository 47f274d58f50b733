#pragma once

// The executable's icon on this platform: the first icon of the application's bundle, embedded in
// the executable at build time, decoded with GdkPixbuf (PNG or ICO).
//
// Threading: any thread (GdkPixbuf decoding needs no display).

#include "platform/executable_icon.hpp"

#include <string_view>

namespace quor::platform::gtk {

class ExecutableIcon final : public platform::ExecutableIcon {
  public:
    Result<std::filesystem::path> executable_path() const override;
    Result<AppIcon> load() const override;
};

// Decodes PNG or ICO bytes into the large image and a 16 x 16 small image (none when the image
// is that small already).
Result<AppIcon> decode_app_icon(std::string_view bytes);

// The embedded path of the executable's icon: the first entry of "bundle" > "icon" of the
// application-shell document; nothing when it names none.
std::optional<std::string> bundle_icon_path(std::string_view shell_conf_json);

}  // namespace quor::platform::gtk
