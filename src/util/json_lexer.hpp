#pragma once

// The text side of the strict record reader: whitespace, punctuation, strings, numbers and
// literals, and stepping over whole values, with the line and column of the first error. What the
// values mean is the record binder's business (util/json_reader.hpp).
//
// Lines and columns count from 1; a column counts characters (UTF-8 code points), not bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::json {

struct ReadError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    bool operator==(const ReadError&) const = default;
};

// `Error("<message>", line: L, column: C)`, the message's quotes, backslashes and control
// characters escaped with a backslash.
std::string format_read_error(const ReadError& error);

// A number as it stands in the text: its literal (for messages), whether it is written as an
// integer, and its value as a float.
struct Number {
    std::string_view literal;
    bool integral = true;
    double value = 0;
};

// One pass over the text. Every read_*, skip_* and fail* function returns false after recording
// the first error; nothing reads beyond the text.
class Lexer {
  public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos >= m_text.size(); }
    // The byte at the position, or -1 at the end.
    int peek() const { return at_end() ? -1 : static_cast<unsigned char>(m_text[m_pos]); }
    std::size_t position() const { return m_pos; }
    // Steps over one byte the caller has looked at.
    void advance() { ++m_pos; }
    void skip_whitespace();

    const std::optional<ReadError>& error() const { return m_error; }
    // Records `message` at the position (or at `offset`); always false.
    bool fail(std::string message);
    bool fail_at(std::string message, std::size_t offset);

    // The literal `word` (null, true, false).
    bool read_literal(std::string_view word);
    // At the opening quote. With `out` null the string is only checked.
    bool read_string(std::string* out);
    bool read_number(Number& out);
    // Reads the value at the position only as far as needed to describe it in a type error
    // ("map", "string \"x\"", "integer `1`", ...).
    bool describe_found(std::string& found);
    // After an element of an array: steps over "," (refusing one right before "]") or "]".
    // Returns false on an error; `closed` tells which of the two it was.
    bool after_element(bool& closed);
    // Steps over one well-formed value of any kind and depth without recursion.
    bool skip_value();

  private:
    bool read_hex4(std::uint32_t& out);
    bool read_escape(std::string* out);
    bool step_over_utf8();
    bool read_digits();
    static bool is_tiny(std::string_view literal);
    bool skip_member_name();
    bool skip_scalar();

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::optional<ReadError> m_error;
};

}  // namespace quor::json
