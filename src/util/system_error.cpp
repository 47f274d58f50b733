#include "util/system_error.hpp"

#include <string.h>

namespace quor {

std::string system_error_text(int error) {
    char buffer[256];
    // The GNU strerror_r answers its text, in the buffer or in static storage.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace quor
