/*
 * Reads the /proc/self/exe link to find the running executable; a failure returns the error's
 * message.
 */
#include "platform/executable_icon.hpp"

#include <system_error>

namespace quor::platform {

Result<std::filesystem::path> running_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return unexpected(error.message());
    }
    return path;
}

}  // namespace quor::platform
