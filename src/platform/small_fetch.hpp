#pragma once

// Fetches a small resource whole (a notification's icon, say) with the platform HTTP client:
// no cookies and no credentials, a few redirects between http(s) addresses, a size cap and a time
// limit for the whole exchange, so a slow or huge answer costs little.
//
// Threading: blocks its caller until the fetch ends; never call it on the main thread.

#include "platform/http_client.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <string>

namespace quor::platform {

struct SmallFetchLimits {
    std::size_t max_bytes = 0;
    std::chrono::milliseconds time_limit{0};  // for each exchange, redirects included
    int max_redirects = 3;
};

// The body of a 2xx answer; the error says why there is none.
Result<std::string> fetch_small(HttpClient& client, const std::string& url,
                                const SmallFetchLimits& limits);

}  // namespace quor::platform
