/*
 * Implements Environment on the process environment through getenv, shared as one static instance.
 */
#include "platform/environment.hpp"

#include <cstdlib>

namespace quor::platform {

namespace {

class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> get(std::string_view name) const override {
        // getenv needs a null-terminated name, hence the copy; the value is copied before it is
        // returned.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }
};

}  // namespace

const Environment& process_environment() {
    static const ProcessEnvironment environment;
    return environment;
}

}  // namespace quor::platform
