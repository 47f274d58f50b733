/*
 * Reads typed command arguments out of the JSON object a page sent. find_argument is the common
 * lookup; each reader then checks the JSON type and range and, on failure, builds its message from
 * missing_argument_error or invalid_argument_error, naming what it found with describe_json_value.
 * Required readers report a missing key, while optional readers treat an absent key and null alike
 * as none.
 */
#include "app/invoke/arguments.hpp"

#include <fmt/format.h>

#include <limits>

namespace quor::invoke {
namespace {

using json = nlohmann::json;

// Gives text such as "invalid type: boolean `true`, expected f64", which invalid_argument_error
// then wraps with the key and command.
std::string invalid_type(const json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

}  // namespace

std::string missing_argument_error(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_argument_error(std::string_view command, std::string_view key,
                                   std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

const json* find_argument(const json& args, std::string_view key) {
    // Any value that is not an object, null included, has no keys, so required readers then report
    // the key as missing.
    if (!args.is_object()) return nullptr;
    const auto found = args.find(key);
    return found == args.end() ? nullptr : &*found;
}

std::string describe_json_value(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float:
            return fmt::format("floating point `{}`", value.get<double>());
        case json::value_t::string:
            // dump keeps the quotes and escapes, so a string shows as string "150".
            return fmt::format("string {}", value.dump());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

Result<std::string> read_text(const json& args, std::string_view command, std::string_view key) {
    const json* value = find_argument(args, key);
    if (value == nullptr) return unexpected(missing_argument_error(command, key));
    if (!value->is_string()) {
        return unexpected(invalid_argument_error(command, key, invalid_type(*value, "a string")));
    }
    return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const json& args, std::string_view command,
                                                      std::string_view key) {
    const json* value = find_argument(args, key);
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) {
        return unexpected(invalid_argument_error(command, key, invalid_type(*value, "a string")));
    }
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<std::int64_t>> read_optional_integer(const json& args,
                                                          std::string_view command,
                                                          std::string_view key) {
    const json* value = find_argument(args, key);
    if (value == nullptr || value->is_null()) return std::optional<std::int64_t>();
    // nlohmann::json stores a parsed non-negative integer as unsigned, so this branch takes the
    // negative ones and other signed values.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return std::optional<std::int64_t>(value->get<std::int64_t>());
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // An unsigned value up to the signed maximum converts exactly; 9223372036854775808 and
        // above are refused.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::optional<std::int64_t>(static_cast<std::int64_t>(number));
        }
        return unexpected(invalid_argument_error(
            command, key, fmt::format("invalid value: integer `{}`, expected i64", number)));
    }
    // Floating-point numbers land here even when whole, so 2.0 is refused just like strings and
    // booleans.
    return unexpected(invalid_argument_error(command, key, invalid_type(*value, "i64")));
}

Result<double> read_number(const json& args, std::string_view command, std::string_view key) {
    const json* value = find_argument(args, key);
    if (value == nullptr) return unexpected(missing_argument_error(command, key));
    // Integers are accepted too and converted to double.
    if (!value->is_number()) {
        return unexpected(invalid_argument_error(command, key, invalid_type(*value, "f64")));
    }
    return value->get<double>();
}

Result<std::uint8_t> read_byte(const json& args, std::string_view command, std::string_view key) {
    const json* value = find_argument(args, key);
    if (value == nullptr) return unexpected(missing_argument_error(command, key));
    // A floating-point value such as 2.0 is refused even though it is whole.
    if (!value->is_number_integer()) {
        return unexpected(invalid_argument_error(command, key, invalid_type(*value, "u8")));
    }
    // The check follows the stored sign: 255 fits, while 256 and -1 do not, giving for instance
    // "invalid value: integer `256`, expected u8".
    const bool fits = value->is_number_unsigned()
                          ? value->get<std::uint64_t>() <= 255
                          : value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 255;
    if (!fits) {
        return unexpected(invalid_argument_error(
            command, key,
            fmt::format("invalid value: {}, expected u8", describe_json_value(*value))));
    }
    // Reading as signed is exact here because the value already lies between 0 and 255.
    return static_cast<std::uint8_t>(value->get<std::int64_t>());
}

}  // namespace quor::invoke
