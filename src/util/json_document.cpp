#include "util/json_document.hpp"

#include <vector>

namespace quor {

Result<nlohmann::json> parse_json(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return unexpected(error.what());
    }
}

namespace {

// A scalar's own text; dump() does not recurse for one. A parsed document holds valid UTF-8 only,
// so the replacement never applies to what a page sent.
std::string scalar_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string compact_json_text(const nlohmann::json& value) {
    // The containers being written, innermost last, each with the member to write next.
    struct Open {
        const nlohmann::json* container;
        nlohmann::json::const_iterator next;
    };
    std::vector<Open> open;
    std::string text;
    auto begin = [&](const nlohmann::json& item) {
        if (item.is_object() || item.is_array()) {
            text += item.is_object() ? '{' : '[';
            open.push_back(Open{&item, item.cbegin()});
        } else {
            text += scalar_text(item);
        }
    };
    begin(value);
    while (!open.empty()) {
        Open& innermost = open.back();
        const nlohmann::json& container = *innermost.container;
        if (innermost.next == container.cend()) {
            text += container.is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (innermost.next != container.cbegin()) text += ',';
        const auto member = innermost.next++;
        if (container.is_object()) {
            text += scalar_text(nlohmann::json(member.key()));
            text += ':';
        }
        begin(*member);  // may grow `open`: `innermost` is not used after this
    }
    return text;
}

}  // namespace quor
