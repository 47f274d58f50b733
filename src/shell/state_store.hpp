#pragma once

// The shell's store of shared program state, one value per type, found later by its type.
//
// Threading: thread-safe; values are shared handles, so a value found here stays alive while its
// finder holds it. A value guards its own fields (atomics, locks).

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace quor::shell {

class StateStore {
  public:
    // Hands `value` to the store. A type is stored once: false (and the store unchanged) when a
    // value of that type is there already.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(m_mutex);
        return m_values.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The value of type T, or null when none was handed over.
    template <class T>
    std::shared_ptr<T> find() const {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(std::type_index(typeid(T)));
        if (it == m_values.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

  private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}  // namespace quor::shell
