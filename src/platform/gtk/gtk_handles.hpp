#pragma once

// The GTK and WebKit values with a free function of their own, owned like the GLib ones of
// glib_handles.hpp.

#include "platform/gtk/glib_handles.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quor::platform::gtk {

using GdkEventPtr = GOwned<GdkEvent, gdk_event_free>;
using UserScriptPtr = GOwned<WebKitUserScript, webkit_user_script_unref>;
using FeatureListPtr = GOwned<WebKitFeatureList, webkit_feature_list_unref>;
using ProxySettingsPtr = GOwned<WebKitNetworkProxySettings, webkit_network_proxy_settings_free>;

}  // namespace quor::platform::gtk
