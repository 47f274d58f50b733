/*
 * Looks up a response header by name. It scans the fields in the order they were received and
 * returns the value of the first whose name matches with ASCII case folded, or null if none does.
 */
#include "platform/http_client.hpp"

#include <algorithm>
#include <cctype>

namespace quor::platform {

const std::string* HttpResponseHead::header(std::string_view name) const {
    const auto same = [&](const HttpHeader& field) {
        // The four-iterator std::equal also compares lengths, so "Content" never matches
        // "Content-Type".
        return std::equal(field.name.begin(), field.name.end(), name.begin(), name.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    };
    const auto found = std::find_if(headers.begin(), headers.end(), same);
    return found == headers.end() ? nullptr : &found->value;
}

}  // namespace quor::platform
