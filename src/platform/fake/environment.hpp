#pragma once

// An environment held in a map, for tests of what the program derives from variables.

#include "platform/environment.hpp"

#include <map>
#include <string>

namespace quor::platform::fake {

class Environment final : public platform::Environment {
  public:
    Environment() = default;
    Environment(std::initializer_list<std::pair<const std::string, std::string>> values)
        : m_values(values) {}

    void set(std::string name, std::string value) { m_values[std::move(name)] = std::move(value); }

    std::optional<std::string> get(std::string_view name) const override {
        auto found = m_values.find(std::string(name));
        if (found == m_values.end()) {
            return std::nullopt;
        }
        return found->second;
    }

  private:
    std::map<std::string, std::string> m_values;
};

}  // namespace quor::platform::fake
