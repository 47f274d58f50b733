/*
 * Opens libcurl at run time with dlopen and fills a CurlLibrary table with dlsym, one entry per
 * function the client calls. open_curl does the loading and reports either the load error or the
 * first symbol that is missing. curl_library keeps that outcome in a function-local static, so the
 * library is opened once, even when several threads call it at the same time. A failure is kept
 * the same way as a success.
 */
#include "platform/http/curl_library.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <string>

namespace quor::platform {
namespace {

// The soname of the curl ABI these headers describe; never the unversioned development link.
constexpr const char* k_curl_library_name = "libcurl.so.4";

// Every symbol is still looked up after one is missing, but only the first missing name is kept
// for the message.
template <typename Function>
bool find(void* handle, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr && missing.empty()) missing = name;
    return function != nullptr;
}

Result<CurlLibrary> open_curl() {
    // RTLD_NOW resolves all of curl's own symbols while loading, so a broken install fails here
    // instead of at a later call. RTLD_LOCAL keeps those symbols out of the global namespace.
    void* handle = dlopen(k_curl_library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return unexpected(
            fmt::format("cannot load {}: {}", k_curl_library_name, why ? why : "unknown"));
    }
    CurlLibrary curl{};
    std::string missing;
    find(handle, "curl_global_init", curl.global_init, missing);
    find(handle, "curl_easy_init", curl.easy_init, missing);
    find(handle, "curl_easy_setopt", curl.easy_setopt, missing);
    find(handle, "curl_easy_perform", curl.easy_perform, missing);
    find(handle, "curl_easy_cleanup", curl.easy_cleanup, missing);
    find(handle, "curl_easy_strerror", curl.easy_strerror, missing);
    find(handle, "curl_share_init", curl.share_init, missing);
    find(handle, "curl_share_setopt", curl.share_setopt, missing);
    find(handle, "curl_share_cleanup", curl.share_cleanup, missing);
    find(handle, "curl_share_strerror", curl.share_strerror, missing);
    find(handle, "curl_slist_append", curl.slist_append, missing);
    find(handle, "curl_slist_free_all", curl.slist_free_all, missing);
    // The handle stays open: the table points into the library for the rest of the process.
    if (!missing.empty()) {
        return unexpected(fmt::format("{} has no {}", k_curl_library_name, missing));
    }
    return curl;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
    // A failed load is kept too, so later calls return the same error without trying dlopen again.
    static const Result<CurlLibrary> loaded = open_curl();
    if (!loaded) return unexpected(loaded.error());
    return &*loaded;
}

}  // namespace quor::platform
