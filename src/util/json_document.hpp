#pragma once

// Parsing a whole JSON document into nlohmann's DOM, with the parser's complaint as an error value
// instead of an exception, and writing such a document back as text.

#include "util/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quor {

// The document, or the parser's message (which names the byte where it stopped).
Result<nlohmann::json> parse_json(std::string_view text);

// The compact text of `value`, as nlohmann's dump() writes it, at any depth: values a page sends
// are parsed without a depth limit, and dump() would take one stack frame per level.
std::string compact_json_text(const nlohmann::json& value);

}  // namespace quor
