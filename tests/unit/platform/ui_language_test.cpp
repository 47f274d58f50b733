/*
 * Tests the path from locale to text language. A POSIX locale string becomes a Windows-style
 * 16-bit language id. user_default_ui_language picks the locale from the environment, and
 * text_language maps an id to one of three text languages. The download and leave-page texts are
 * chosen by that language. The last test runs the whole chain, from environment to id to text
 * language to texts.
 */
#include "platform/ui_language.hpp"
#include "platform/download_list.hpp"
#include "platform/fake/environment.hpp"
#include "platform/leave_page_texts.hpp"

#include <gtest/gtest.h>

namespace quor::platform {
namespace {

struct LocaleCase {
    std::string_view locale;
    std::uint16_t expected;
    // Names each parameterised case by its locale in test output.
    friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale; }
};

class LocaleMapsToWindowsLanguageId : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleMapsToWindowsLanguageId, AsWindowsNumbersIt) {
    // value holds the whole 16-bit id.
    EXPECT_EQ(language_id_from_locale(GetParam().locale).value, GetParam().expected)
        << GetParam().locale;
}

// The codeset after a dot and the modifier after an at sign do not change the result. A bare
// language or an unknown territory keeps sublanguage 0, so zh and zh_XX both give 0x0004.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleMapsToWindowsLanguageId,
    testing::Values(
        // Chinese: the territory picks the sublanguage that decides traditional or simplified.
        LocaleCase{"zh_TW.UTF-8", 0x0404}, LocaleCase{"zh_CN.UTF-8", 0x0804},
        LocaleCase{"zh_HK.UTF-8", 0x0c04}, LocaleCase{"zh_SG.GB2312", 0x1004},
        LocaleCase{"zh_MO", 0x1404}, LocaleCase{"zh", 0x0004}, LocaleCase{"zh_XX.UTF-8", 0x0004},
        // Other languages, with codeset and modifier dropped.
        LocaleCase{"en_US.UTF-8", 0x0409}, LocaleCase{"en_GB", 0x0809},
        LocaleCase{"de_AT@euro", 0x0c07}, LocaleCase{"pt_BR.UTF-8", 0x0416},
        LocaleCase{"pt_PT", 0x0816}, LocaleCase{"es_ES.UTF-8", 0x0c0a},
        LocaleCase{"ja_JP.UTF-8", 0x0411}, LocaleCase{"ru_RU.UTF-8", 0x0419},
        LocaleCase{"fr", 0x000c},
        // Locales that name no language fall back to English (United States).
        LocaleCase{"C", 0x0409}, LocaleCase{"C.UTF-8", 0x0409}, LocaleCase{"POSIX", 0x0409},
        LocaleCase{"", 0x0409}, LocaleCase{"xx_YY", 0x0409}));

// 0x0c04 splits into its low ten bits, 0x004, the primary language, and the rest shifted down by
// ten, 3, the sublanguage.
TEST(LanguageIdTest, SplitsPrimaryLanguageFromSublanguageAtTenBits) {
    const LanguageId hong_kong{0x0c04};
    EXPECT_EQ(hong_kong.primary(), 0x04);
    EXPECT_EQ(hong_kong.sublanguage(), 0x03);
}

struct EnvironmentCase {
    std::string name;
    // Built from a list of name and value pairs, each case carrying its own variables.
    fake::Environment environment;
    std::uint16_t expected;
};

// The cases show these rules. An empty variable is skipped as if unset, and LANGUAGE is never
// looked at. With none of the three set, the result is 0x0409.
TEST(UserDefaultUiLanguageTest, TakesTheFirstNonEmptyOfLcAllLcMessagesAndLang) {
    const std::vector<EnvironmentCase> cases = {
        {"LC_ALL wins",
         {{"LC_ALL", "zh_TW.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}},
         0x0404},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "zh_CN"}, {"LANG", "en_US"}}, 0x0804},
        {"empty LC_ALL is skipped", {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}, 0x0411},
        {"LANGUAGE is not read", {{"LANGUAGE", "zh_TW"}, {"LANG", "en_GB.UTF-8"}}, 0x0809},
        {"nothing set", {}, 0x0409},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_default_ui_language(c.environment).value, c.expected) << c.name;
    }
}

TEST(TextLanguageTest, ChineseTakesTraditionalCharactersInTaiwanHongKongAndMacaoOnly) {
    struct Case {
        LanguageId language;
        TextLanguage expected;
    };
    // make takes the primary language, then the sublanguage. Chinese with sublanguage 1, 3 or 5 is
    // traditional, and every other Chinese sublanguage is simplified, unnamed ones included. Every
    // other primary language gets English.
    const std::vector<Case> cases = {
        {LanguageId::make(0x04, 1), TextLanguage::traditional_chinese},  // Taiwan
        {LanguageId::make(0x04, 3), TextLanguage::traditional_chinese},  // Hong Kong
        {LanguageId::make(0x04, 5), TextLanguage::traditional_chinese},  // Macao
        {LanguageId::make(0x04, 2), TextLanguage::simplified_chinese},   // PRC
        {LanguageId::make(0x04, 4), TextLanguage::simplified_chinese},   // Singapore
        {LanguageId::make(0x04, 0), TextLanguage::simplified_chinese},   // no territory
        {LanguageId::make(0x04, 6), TextLanguage::simplified_chinese},
        {LanguageId::make(0x11, 1), TextLanguage::english},  // Japanese
        {LanguageId::make(0x09, 2), TextLanguage::english},
        {k_default_language, TextLanguage::english},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_language(c.language), c.expected) << c.language.value;
    }
}

TEST(TextLanguageTest, AZhCnLocaleGivesTheWebViewsTextsInSimplifiedChinese) {
    const fake::Environment environment{{"LANG", "zh_CN.UTF-8"}};
    const TextLanguage language = text_language(user_default_ui_language(environment));
    EXPECT_EQ(download_texts(language).title, "下载");
    // leave_page_texts gives C strings, so they are compared by content with STREQ.
    EXPECT_STREQ(leave_page_texts(language).stay, "留在此页(_S)");
    EXPECT_STREQ(leave_page_texts(TextLanguage::english).stay, "_Stay on Page");
}

}  // namespace
}  // namespace quor::platform
