#pragma once

// Read access to environment variables, so that what the program derives from them (folders, the
// UI language) can be tested with an environment of the test's own.
//
// Threading: implementations are read-only after construction and safe to share between threads.

#include <optional>
#include <string>
#include <string_view>

namespace quor::platform {

class Environment {
  public:
    virtual ~Environment() = default;
    // The value of a variable, or nothing when it is not set (a variable set to "" is set).
    virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The process's own environment.
const Environment& process_environment();

}  // namespace quor::platform
