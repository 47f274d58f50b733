#pragma once

// Parsing a whole JSON document into nlohmann's DOM, with the parser's complaint as an error value
// instead of an exception.

#include "util/result.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quor {

// The document, or the parser's message (which names the byte where it stopped).
Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace quor
