// Whatever text is given as quor.json, the reader answers with a configuration or with one error
// that has a line and a column inside the text; it never crashes or reads past the end.

#include "app/config/quor_config.hpp"

#include "unit/config/document_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace quor {
namespace {

void expect_config_or_positioned_error(const std::string& text) {
    // The text is copied into a buffer of its exact size, so a read past its end is caught by
    // the sanitizer build.
    std::vector<char> exact(text.begin(), text.end());
    auto config = load_quor_config(std::string_view(exact.data(), exact.size()));
    if (config) return;
    const auto& error = config.error();
    EXPECT_FALSE(error.message.empty());
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    EXPECT_GE(error.line, 1u);
    EXPECT_LE(error.line, lines);
    EXPECT_GE(error.column, 1u);
    EXPECT_LE(error.column, text.size() + 1);
}

TEST(ReaderRobustness, AnswersEveryMutationOfTheEmbeddedDocument) {
    const std::string original = testing::read_source_file("config/quor.json");
    ASSERT_FALSE(original.empty());
    const std::string alphabet = "{}[]\":,\\ \n\t0123456789-+.eEtruefalsn\x01\x7f\xc3\xa9\xff";
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        std::string text = original;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0:
                    text.erase(at, 1 + random() % 8);
                    break;
                case 1:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
                case 2:
                    text[at] = alphabet[random() % alphabet.size()];
                    break;
                case 3:
                    text.resize(at);
                    break;  // cut anywhere, even inside a character
            }
        }
        SCOPED_TRACE(text);
        expect_config_or_positioned_error(text);
        if (HasFailure()) return;
    }
}

TEST(ReaderRobustness, AnswersDeeplyNestedTexts) {
    const std::size_t depth = 10000;
    const std::string open_arrays(depth, '[');
    const std::string open_objects = [&] {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
        return text;
    }();
    const std::string texts[] = {
        open_arrays,
        open_arrays + std::string(depth, ']'),
        open_objects,
        "{\"inject\": " + open_arrays,
        "{\"inject\": " + open_objects + "1" + std::string(depth, '}') + "}",
        "{\"windows\": " + open_arrays + std::string(depth, ']') + "}",
    };
    for (const auto& text : texts) expect_config_or_positioned_error(text);
}

}  // namespace
}  // namespace quor
