#pragma once

// libcurl, opened on the first download rather than linked: it and the TLS, LDAP, SSH and RTMP
// libraries it needs cost every start of the application ~30 ms of loading and relocation, for a
// client most sessions never make.
//
// Threading: curl_library() may be called from any thread; the library is opened once.

#include <curl/curl.h>

#include "util/result.hpp"

namespace quor::platform {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_share_strerror) share_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The functions of libcurl.so.4, or why it cannot be opened. The table lives for the process.
Result<const CurlLibrary*> curl_library();

}  // namespace quor::platform
