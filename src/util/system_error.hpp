#pragma once

// The system's text for an errno value, as the C library words it ("No such file or directory").
// Threading: any thread (strerror's buffer is shared; this one is not).

#include <string>

namespace quor {

std::string system_error_text(int error);

}  // namespace quor
