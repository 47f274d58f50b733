#include "util/json_document.hpp"

namespace quor {

Result<nlohmann::json> parse_json(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return unexpected(error.what());
    }
}

}  // namespace quor
