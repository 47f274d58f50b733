#pragma once

// Reading a command's arguments from the object of named arguments a page sent. Each reader
// names the command and the key in its error, which is the reply the page's call rejects with.
// A null or absent argument object has no keys; keys nobody reads are ignored.

#include "util/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::invoke {

// The text a page receives for a required key that is not there.
std::string missing_argument_error(std::string_view command, std::string_view key);
// The text a page receives for a key whose value cannot be read; `reason` is the reader's.
std::string invalid_argument_error(std::string_view command, std::string_view key,
                                   std::string_view reason);

// A JSON string; required.
Result<std::string> read_text(const nlohmann::json& args, std::string_view command,
                              std::string_view key);
// A JSON string; null or absent give none.
Result<std::optional<std::string>> read_optional_text(const nlohmann::json& args,
                                                      std::string_view command,
                                                      std::string_view key);
// A JSON integer in the signed 64-bit range (no fraction); null or absent give none.
Result<std::optional<std::int64_t>> read_optional_integer(const nlohmann::json& args,
                                                          std::string_view command,
                                                          std::string_view key);
// Any JSON number; required.
Result<double> read_number(const nlohmann::json& args, std::string_view command,
                           std::string_view key);
// A JSON integer from 0 to 255; required.
Result<std::uint8_t> read_byte(const nlohmann::json& args, std::string_view command,
                               std::string_view key);

// The value under `key`, or null when the key is absent (for record readers).
const nlohmann::json* find_argument(const nlohmann::json& args, std::string_view key);

// How a reader describes a value it did not expect: `string "150"`, `floating point `2.5``.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace quor::invoke
