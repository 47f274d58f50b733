#pragma once

// The WebKit web contexts of the application: one per web-data folder and network setting, made
// when the first window needs it and shared by every later window with the same settings, so all
// windows of a profile share one network process, cookie store and cache. Incognito windows share
// one ephemeral context that keeps nothing on disk.
//
// Threading: main thread only.

#include "platform/gtk/glib_handles.hpp"
#include "shell/context.hpp"
#include "shell/gtk/engine_notifications.hpp"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace quor::shell::gtk {

struct WebContextSettings {
    std::optional<std::filesystem::path> data_directory;  // none: WebKit's default folders
    bool incognito = false;
    bool ignore_certificate_errors = false;
    std::optional<std::string> proxy_url;

    auto key() const {
        return std::tuple(data_directory.value_or(std::filesystem::path()).string(), incognito,
                          ignore_certificate_errors, proxy_url.value_or(std::string()));
    }
};

class WebContexts {
  public:
    // `assets` are served under the application's own origin; they must outlive this object.
    // `notifying` answers the origins the engine may let raise notifications.
    WebContexts(const AssetTable& assets, NotifyingOrigins notifying)
        : m_assets(assets), m_notifying(std::move(notifying)) {}

    WebKitWebContext* get(const WebContextSettings& settings);

  private:
    static void serve_asset(WebKitURISchemeRequest* request, gpointer self);

    const AssetTable& m_assets;
    NotifyingOrigins m_notifying;
    std::map<decltype(std::declval<WebContextSettings>().key()),
             platform::gtk::GObjectPtr<WebKitWebContext>>
        m_contexts;
};

}  // namespace quor::shell::gtk
