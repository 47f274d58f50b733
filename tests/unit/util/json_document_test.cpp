/*
 * Checks that compact_json_text writes the same text as nlohmann's dump() for scalars, escaped
 * strings, and empty and nested containers. It also checks that arrays and objects nested 200000
 * levels deep come back unchanged.
 */
#include "util/json_document.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quor {
namespace {

using nlohmann::json;

TEST(CompactJsonText, WritesWhatDumpWrites) {
    const char* const texts[] = {
        "null",
        "true",
        "-12",
        "18446744073709551615",
        "0.5",
        R"("quote \" backslash \\ tab \t nul \u0000 é 😀")",
        "[]",
        "{}",
        R"([1,[2,[]],{},{"a":[{"b":null}]},"x"])",
        R"({"z":1,"a":{"k\"ey":[true,false]},"m":[[],[[]]]})",
    };
    for (const char* text : texts) {
        const json value = json::parse(text);
        // dump() with no indent gives the compact reference form.
        EXPECT_EQ(compact_json_text(value), value.dump()) << text;
    }
}

TEST(CompactJsonText, WritesAValueNested200000LevelsDeep) {
    // Each shape is built as 200000 openers, a 0 and as many closers, and must be written back
    // exactly as parsed.
    constexpr std::size_t depth = 200000;
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{R"({"a":)", "}"}}) {
        std::string text;
        for (std::size_t level = 0; level < depth; ++level) text += open;
        text += "0";
        for (std::size_t level = 0; level < depth; ++level) text += close;
        EXPECT_EQ(compact_json_text(json::parse(text)), text) << open;
    }
}

}  // namespace
}  // namespace quor
