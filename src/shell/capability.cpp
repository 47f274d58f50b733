/*
 * Turns JSON text into a CapabilityDocument, checking every key by hand. read walks the object's
 * keys in any order, stores each known key after testing its JSON type, and returns at the first
 * unknown key or wrong type with an error naming it; string_list serves every key that takes a
 * list of texts. The two required keys are checked only once the loop ends.
 */
#include "shell/capability.hpp"

#include "util/json_document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quor::shell {

namespace {

using nlohmann::json;

// An empty array is accepted and gives an empty list; one non-text item fails the whole list.
Result<std::vector<std::string>> string_list(const json& value, std::string_view key) {
    if (!value.is_array())
        return unexpected(fmt::format("capability key `{}` must be a list of texts", key));
    std::vector<std::string> texts;
    for (const auto& item : value) {
        if (!item.is_string())
            return unexpected(fmt::format("capability key `{}` must be a list of texts", key));
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

Result<CapabilityDocument> read(const json& document) {
    if (!document.is_object()) return unexpected("a capability must be a JSON object");
    CapabilityDocument capability;
    bool has_identifier = false;
    bool has_permissions = false;
    for (const auto& [key, value] : document.items()) {
        if (key == "$schema") continue;
        if (key == "identifier" || key == "description") {
            if (!value.is_string())
                return unexpected(fmt::format("capability key `{}` must be a text", key));
            (key == "identifier" ? capability.identifier : capability.description) =
                value.get<std::string>();
            // Only identifier is required, so a missing description stays empty.
            has_identifier |= key == "identifier";
        } else if (key == "local") {
            if (!value.is_boolean())
                return unexpected("capability key `local` must be true or false");
            capability.local = value.get<bool>();
        } else if (key == "windows" || key == "webviews" || key == "permissions" ||
                   key == "platforms") {
            QUOR_TRY(texts, string_list(value, key));
            if (key == "windows") capability.windows = std::move(*texts);
            if (key == "webviews") capability.webviews = std::move(*texts);
            if (key == "permissions") capability.permissions = std::move(*texts);
            if (key == "platforms") capability.platforms = std::move(*texts);
            has_permissions |= key == "permissions";
        } else if (key == "remote") {
            // remote must hold urls and nothing else: an empty object or an extra key is refused,
            // and a bad list is reported as remote.urls.
            if (!value.is_object() || value.size() != 1 || !value.contains("urls")) {
                return unexpected(
                    "capability key `remote` must be an object with the one key `urls`");
            }
            QUOR_TRY(urls, string_list(value["urls"], "remote.urls"));
            capability.remote_urls = std::move(*urls);
        } else {
            return unexpected(fmt::format("unknown capability key `{}`", key));
        }
    }
    // An unknown or mistyped key returns from the loop first, so it is reported before a missing
    // required key.
    if (!has_identifier) return unexpected("missing capability key `identifier`");
    if (!has_permissions) return unexpected("missing capability key `permissions`");
    return capability;
}

}  // namespace

Result<CapabilityDocument> read_capability(std::string_view text) {
    QUOR_TRY(document, parse_json(text));
    return read(*document);
}

}  // namespace quor::shell
