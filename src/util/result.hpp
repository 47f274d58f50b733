#pragma once

// quor::Result<T>: a value or an error message, shaped after std::expected (same member names) so
// the code reads the same once the standard type is available on every compiler we support.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quor {

template <class E>
class Unexpected {
  public:
    explicit Unexpected(E error) : m_error(std::move(error)) {}
    const E& error() const& { return m_error; }
    E& error() & { return m_error; }
    E&& error() && { return std::move(m_error); }

  private:
    E m_error;
};

// The usual way to fail: `return quor::unexpected("what went wrong");`
inline Unexpected<std::string> unexpected(std::string message) {
    return Unexpected<std::string>(std::move(message));
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    template <class U = T,
              class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                       !std::is_same_v<std::decay_t<U>, Result> &&
                                       !std::is_same_v<std::decay_t<U>, Unexpected<E>>>>
    Result(U&& value) : m_state(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    Result(Unexpected<G> error) : m_state(std::in_place_index<1>, std::move(error).error()) {}
    Result() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    const E& error() const& { return std::get<1>(m_state); }
    E& error() & { return std::get<1>(m_state); }
    E&& error() && { return std::get<1>(std::move(m_state)); }

  private:
    std::variant<T, E> m_state;
};

template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    Result(Unexpected<G> error) : m_error(std::move(error).error()), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    void value() const {}
    const E& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

  private:
    E m_error{};
    bool m_failed = false;
};

}  // namespace quor

// Propagation: `QUOR_TRY(name, expression);` declares `name` as the Result of `expression` and,
// when it failed, returns its error from the enclosing function (which returns a Result with the
// same error type); otherwise `*name` is the value. Not a statement expression: those are an
// extension of the language.
// NOLINTBEGIN(bugprone-macro-parentheses): `name` is the name being declared.
#define QUOR_TRY(name, expression) \
    auto name = (expression);      \
    if (!name) return ::quor::Unexpected(std::move(name).error())
// NOLINTEND(bugprone-macro-parentheses)
