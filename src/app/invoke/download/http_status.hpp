#pragma once

#include <string>

namespace quor::invoke {

// "404 Not Found": the code and its standard reason phrase (not the one a server sent), or
// "599 <unknown status code>" for a code without one.
std::string describe_http_status(int status);

}  // namespace quor::invoke
