#pragma once

// Names of the cases of parameterised tests. GoogleTest numbers a case and prints its parameter as
// raw bytes unless told otherwise; a failure should name the case in the words of its table.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace quor::test {

// A case's description as a test name, in the one style of the project's test names:
// "saves the body", "saves_the_body" and "SavesTheBody" all read "SavesTheBody". Everything but
// letters and digits separates words.
inline std::string case_name(std::string_view description) {
    std::string name;
    bool word_start = true;
    for (const char character : description) {
        const auto c = static_cast<unsigned char>(character);
        if (!std::isalnum(c)) {
            word_start = true;
            continue;
        }
        name += static_cast<char>(word_start ? std::toupper(c) : c);
        word_start = false;
    }
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases that carry a `name`.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
        return case_name(test.param.name);
    }
};

}  // namespace quor::test
