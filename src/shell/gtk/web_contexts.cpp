/*
 * Builds and caches WebKit web contexts keyed by their settings, and serves the application's
 * bundled assets under its local scheme. get() returns the stored context when the key matches.
 * Otherwise it builds a website data manager (ephemeral, folder-based with cookies on disk, or
 * WebKit's defaults), applies the certificate and proxy settings, and wraps it in a context that
 * registers the local scheme and stores it. serve_asset is that scheme's handler, registered with
 * this object's pointer, and answers each request from the asset table.
 */
#include "shell/gtk/web_contexts.hpp"

#include "platform/gtk/gtk_handles.hpp"
#include "platform/gtk/webview.hpp"
#include "platform/known_folders.hpp"
#include "util/main_thread_check.hpp"

#include <cstring>

namespace quor::shell::gtk {

namespace fs = std::filesystem;
using platform::gtk::GObjectPtr;

namespace {

// The cookie database's file name, placed directly in the data folder.
constexpr const char* k_cookie_file = "cookies.sqlite";

// Picks a content type by the path's ending, taking the first match in table order. A path with no
// listed ending gets the generic byte type. Matching is case-sensitive, so "/logo.PNG" falls
// through to the default.
const char* mime_type_of(std::string_view path) {
    struct Type {
        std::string_view extension;
        const char* mime;
    };
    static constexpr Type k_types[] = {
        {".html", "text/html"},        {".htm", "text/html"},    {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},     {".json", "application/json"},
        {".svg", "image/svg+xml"},     {".png", "image/png"},    {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},  {".gif", "image/gif"},
        {".webp", "image/webp"},       {".woff2", "font/woff2"}, {".woff", "font/woff"},
        {".wasm", "application/wasm"}, {".txt", "text/plain"},
    };
    for (const auto& type : k_types) {
        // The size check keeps the offset from wrapping below zero: "/a" tested against ".html" is
        // skipped rather than cut.
        if (path.size() >= type.extension.size() &&
            path.substr(path.size() - type.extension.size()) == type.extension) {
            return type.mime;
        }
    }
    return "application/octet-stream";
}

}  // namespace

WebKitWebContext* WebContexts::get(const WebContextSettings& settings) {
    QUOR_MAIN_THREAD_ONLY();
    // The key flattens the settings into a tuple. An absent data folder and an empty one land on
    // the same context, as do an absent proxy and an empty one.
    const auto key = settings.key();
    if (auto found = m_contexts.find(key); found != m_contexts.end()) {
        return found->second.get();
    }

    GObjectPtr<WebKitWebsiteDataManager> data;
    // Incognito takes precedence over any data folder, yet the folder is still part of the key.
    // Two incognito settings with different folders therefore make two ephemeral contexts.
    if (settings.incognito) {
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
    } else if (settings.data_directory) {
        const fs::path base = *settings.data_directory;
        // The engine's cache can be thrown away: it goes where the desktop keeps caches, under
        // the data folder's name.
        auto cache_root = platform::system_known_folders().cache();
        // For example, a data folder /data/app with a cache root /cache puts the cache at
        // /cache/app. Without a cache root it falls back to /data/app/cache.
        const fs::path cache = cache_root ? *cache_root / base.filename() : base / "cache";
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        // Cookies are the user's sign-ins: WebKit keeps them in memory unless told where to
        // store them.
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(data.get()),
            (base / k_cookie_file).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    } else {
        // Only the terminator is passed, so the manager uses WebKit's default folders.
        data =
            GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(nullptr));
    }

    if (settings.ignore_certificate_errors) {
        webkit_website_data_manager_set_tls_errors_policy(data.get(),
                                                          WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    }
    // The custom mode replaces the system proxy for every view of this context. The null list
    // exempts no hosts.
    if (settings.proxy_url) {
        const platform::gtk::ProxySettingsPtr proxy(
            webkit_network_proxy_settings_new(settings.proxy_url->c_str(), nullptr));
        webkit_website_data_manager_set_network_proxy_settings(
            data.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy.get());
    }

    auto context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(data.get()));
    webkit_web_context_register_uri_scheme(context.get(), k_local_scheme.data(),
                                           &WebContexts::serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, k_local_scheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_local_scheme.data());
    platform::gtk::WebView::route_downloads(context.get());
    grant_notification_permissions(context.get(), m_notifying);

    // Read before the move, because the owning pointer is moved into the map.
    WebKitWebContext* result = context.get();
    m_contexts.emplace(key, std::move(context));
    return result;
}

void WebContexts::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    QUOR_MAIN_THREAD_ONLY();
    auto* self = static_cast<WebContexts*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A missing or empty path, like "/", is served as "/index.html". Any other path is looked up
    // exactly as given, so "/app/" finds no entry.
    std::string_view wanted = path && *path ? path : "/";
    if (wanted == "/") wanted = "/index.html";
    auto found = self->m_assets.entries.find(wanted);
    if (found == self->m_assets.entries.end()) {
        const platform::gtk::GErrorPtr error(
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The bytes are constants of the program: handed over in place, never copied.
    const auto stream =
        platform::gtk::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_data(
            found->second.data(), static_cast<gssize>(found->second.size()), nullptr));
    // The content type comes from the looked-up name, so a request for the root is typed
    // text/html.
    webkit_uri_scheme_request_finish(
        request, stream.get(), static_cast<gint64>(found->second.size()), mime_type_of(wanted));
}

}  // namespace quor::shell::gtk
