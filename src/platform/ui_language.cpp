/*
 * Turns a POSIX locale name into a Windows-style language identifier, using two constant tables
 * and a home-territory rule, and maps that identifier onto one of three text languages.
 * language_id_from_locale splits the locale, looks up the primary id and then the sublanguage;
 * user_default_ui_language feeds it the first locale variable that is set; text_language reads the
 * primary and sublanguage back out. No state is shared: every function depends only on its
 * arguments and the constant tables.
 */
#include "platform/ui_language.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quor::platform {

namespace {

// The code is matched exactly, case included, against the language part of a locale; several codes
// share one id (nb, nn and no; hr, bs and sr) and are told apart only by their sublanguage.
struct Primary {
    std::string_view code;  // ISO 639 code as locales spell it
    std::uint16_t id;
};

// Windows primary language identifiers of the languages that have a glibc locale.
constexpr std::array k_primaries = {
    Primary{"af", 0x36}, Primary{"am", 0x5e}, Primary{"ar", 0x01},  Primary{"as", 0x4d},
    Primary{"az", 0x2c}, Primary{"ba", 0x6d}, Primary{"be", 0x23},  Primary{"bg", 0x02},
    Primary{"bn", 0x45}, Primary{"bo", 0x51}, Primary{"br", 0x7e},  Primary{"bs", 0x1a},
    Primary{"ca", 0x03}, Primary{"co", 0x83}, Primary{"cs", 0x05},  Primary{"cy", 0x52},
    Primary{"da", 0x06}, Primary{"de", 0x07}, Primary{"dv", 0x65},  Primary{"el", 0x08},
    Primary{"en", 0x09}, Primary{"es", 0x0a}, Primary{"et", 0x25},  Primary{"eu", 0x2d},
    Primary{"fa", 0x29}, Primary{"fi", 0x0b}, Primary{"fil", 0x64}, Primary{"fo", 0x38},
    Primary{"fr", 0x0c}, Primary{"fy", 0x62}, Primary{"ga", 0x3c},  Primary{"gd", 0x91},
    Primary{"gl", 0x56}, Primary{"gu", 0x47}, Primary{"ha", 0x68},  Primary{"he", 0x0d},
    Primary{"hi", 0x39}, Primary{"hr", 0x1a}, Primary{"hsb", 0x2e}, Primary{"hu", 0x0e},
    Primary{"hy", 0x2b}, Primary{"id", 0x21}, Primary{"ig", 0x70},  Primary{"is", 0x0f},
    Primary{"it", 0x10}, Primary{"ja", 0x11}, Primary{"ka", 0x37},  Primary{"kk", 0x3f},
    Primary{"kl", 0x6f}, Primary{"km", 0x53}, Primary{"kn", 0x4b},  Primary{"ko", 0x12},
    Primary{"ky", 0x40}, Primary{"lb", 0x6e}, Primary{"lo", 0x54},  Primary{"lt", 0x27},
    Primary{"lv", 0x26}, Primary{"mi", 0x81}, Primary{"mk", 0x2f},  Primary{"ml", 0x4c},
    Primary{"mn", 0x50}, Primary{"mr", 0x4e}, Primary{"ms", 0x3e},  Primary{"mt", 0x3a},
    Primary{"nb", 0x14}, Primary{"ne", 0x61}, Primary{"nl", 0x13},  Primary{"nn", 0x14},
    Primary{"no", 0x14}, Primary{"oc", 0x82}, Primary{"or", 0x48},  Primary{"pa", 0x46},
    Primary{"pl", 0x15}, Primary{"ps", 0x63}, Primary{"pt", 0x16},  Primary{"rm", 0x17},
    Primary{"ro", 0x18}, Primary{"ru", 0x19}, Primary{"rw", 0x87},  Primary{"sa", 0x4f},
    Primary{"sd", 0x59}, Primary{"se", 0x3b}, Primary{"si", 0x5b},  Primary{"sk", 0x1b},
    Primary{"sl", 0x24}, Primary{"sq", 0x1c}, Primary{"sr", 0x1a},  Primary{"sv", 0x1d},
    Primary{"sw", 0x41}, Primary{"ta", 0x49}, Primary{"te", 0x4a},  Primary{"tg", 0x28},
    Primary{"th", 0x1e}, Primary{"tk", 0x42}, Primary{"tr", 0x1f},  Primary{"tt", 0x44},
    Primary{"ug", 0x80}, Primary{"uk", 0x22}, Primary{"ur", 0x20},  Primary{"uz", 0x43},
    Primary{"vi", 0x2a}, Primary{"wo", 0x88}, Primary{"xh", 0x34},  Primary{"yo", 0x6a},
    Primary{"zh", 0x04}, Primary{"zu", 0x35},
};

// Matched on language and territory together, exactly; no entry has an empty territory, so a
// locale without a territory never matches here.
struct Sublanguage {
    std::string_view language;
    std::string_view territory;  // ISO 3166 code as locales spell it
    std::uint16_t id;
};

// Sublanguages that differ from "the language's default" where Windows numbers territories; any
// other territory of a known language is the default sublanguage 1 when it is the language's home
// territory below, else neutral.
constexpr std::array k_sublanguages = {
    Sublanguage{"zh", "TW", 0x01}, Sublanguage{"zh", "CN", 0x02}, Sublanguage{"zh", "HK", 0x03},
    Sublanguage{"zh", "SG", 0x04}, Sublanguage{"zh", "MO", 0x05}, Sublanguage{"en", "US", 0x01},
    Sublanguage{"en", "GB", 0x02}, Sublanguage{"en", "AU", 0x03}, Sublanguage{"en", "CA", 0x04},
    Sublanguage{"en", "NZ", 0x05}, Sublanguage{"en", "IE", 0x06}, Sublanguage{"en", "ZA", 0x07},
    Sublanguage{"en", "JM", 0x08}, Sublanguage{"en", "BZ", 0x0a}, Sublanguage{"en", "TT", 0x0b},
    Sublanguage{"en", "ZW", 0x0c}, Sublanguage{"en", "PH", 0x0d}, Sublanguage{"en", "IN", 0x10},
    Sublanguage{"en", "MY", 0x11}, Sublanguage{"en", "SG", 0x12}, Sublanguage{"de", "DE", 0x01},
    Sublanguage{"de", "CH", 0x02}, Sublanguage{"de", "AT", 0x03}, Sublanguage{"de", "LU", 0x04},
    Sublanguage{"de", "LI", 0x05}, Sublanguage{"fr", "FR", 0x01}, Sublanguage{"fr", "BE", 0x02},
    Sublanguage{"fr", "CA", 0x03}, Sublanguage{"fr", "CH", 0x04}, Sublanguage{"fr", "LU", 0x05},
    Sublanguage{"fr", "MC", 0x06}, Sublanguage{"es", "ES", 0x03}, Sublanguage{"es", "MX", 0x02},
    Sublanguage{"es", "GT", 0x04}, Sublanguage{"es", "CR", 0x05}, Sublanguage{"es", "PA", 0x06},
    Sublanguage{"es", "DO", 0x07}, Sublanguage{"es", "VE", 0x08}, Sublanguage{"es", "CO", 0x09},
    Sublanguage{"es", "PE", 0x0a}, Sublanguage{"es", "AR", 0x0b}, Sublanguage{"es", "EC", 0x0c},
    Sublanguage{"es", "CL", 0x0d}, Sublanguage{"es", "UY", 0x0e}, Sublanguage{"es", "PY", 0x0f},
    Sublanguage{"es", "BO", 0x10}, Sublanguage{"es", "SV", 0x11}, Sublanguage{"es", "HN", 0x12},
    Sublanguage{"es", "NI", 0x13}, Sublanguage{"es", "PR", 0x14}, Sublanguage{"es", "US", 0x15},
    Sublanguage{"pt", "BR", 0x01}, Sublanguage{"pt", "PT", 0x02}, Sublanguage{"it", "IT", 0x01},
    Sublanguage{"it", "CH", 0x02}, Sublanguage{"nl", "NL", 0x01}, Sublanguage{"nl", "BE", 0x02},
    Sublanguage{"sv", "SE", 0x01}, Sublanguage{"sv", "FI", 0x02}, Sublanguage{"nb", "NO", 0x01},
    Sublanguage{"no", "NO", 0x01}, Sublanguage{"nn", "NO", 0x02}, Sublanguage{"ar", "SA", 0x01},
    Sublanguage{"ar", "IQ", 0x02}, Sublanguage{"ar", "EG", 0x03}, Sublanguage{"ar", "LY", 0x04},
    Sublanguage{"ar", "DZ", 0x05}, Sublanguage{"ar", "MA", 0x06}, Sublanguage{"ar", "TN", 0x07},
    Sublanguage{"ar", "OM", 0x08}, Sublanguage{"ar", "YE", 0x09}, Sublanguage{"ar", "SY", 0x0a},
    Sublanguage{"ar", "JO", 0x0b}, Sublanguage{"ar", "LB", 0x0c}, Sublanguage{"ar", "KW", 0x0d},
    Sublanguage{"ar", "AE", 0x0e}, Sublanguage{"ar", "BH", 0x0f}, Sublanguage{"ar", "QA", 0x10},
    Sublanguage{"ko", "KR", 0x01}, Sublanguage{"ms", "MY", 0x01}, Sublanguage{"ms", "BN", 0x02},
    Sublanguage{"hr", "HR", 0x01}, Sublanguage{"hr", "BA", 0x04}, Sublanguage{"sr", "RS", 0x09},
    Sublanguage{"sr", "ME", 0x0b}, Sublanguage{"bs", "BA", 0x05},
};

// The territory of a language that Windows numbers 1 when the table above does not name it: the
// language's own country (ja_JP, ru_RU, pl_PL, ...).
bool is_home_territory(std::string_view language, std::string_view territory) {
    // The language is upper-cased so that a territory spelled with the same letters counts as
    // home: pl with PL, fi with FI. The territory is compared as given, so a lower-case one
    // (pl_pl) is never home.
    std::string upper(language);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Languages whose home territory is spelled differently from their own code, such as ja with
    // JP.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> k_homes = {{
        {"ja", "JP"},
        {"ko", "KR"},
        {"cs", "CZ"},
        {"da", "DK"},
        {"el", "GR"},
        {"he", "IL"},
        {"sv", "SE"},
        {"uk", "UA"},
        {"sl", "SI"},
        {"et", "EE"},
        {"vi", "VN"},
        {"hi", "IN"},
    }};
    // Both parts must match exactly: ja and JP returns true here, while pl and PL falls through to
    // the letter comparison below.
    for (const auto& [lang, home] : k_homes) {
        if (lang == language && home == territory) {
            return true;
        }
    }
    return upper == territory;
}

}  // namespace

// Example: "zh_TW.UTF-8" is cut to "zh_TW" and split into "zh" and "TW". That finds primary 0x04
// and sublanguage 0x01, giving LanguageId::make(0x04, 0x01), value 0x0404.
LanguageId language_id_from_locale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of(".@"));
    // Both _ and - separate the two parts, so "zh-TW" reads like "zh_TW". Cutting at the first .
    // or @ beforehand keeps a codeset or modifier out of the territory: "de_AT@euro" leaves
    // territory "AT".
    const auto separator = locale.find_first_of("_-");
    const std::string_view language = locale.substr(0, separator);
    const std::string_view territory =
        separator == std::string_view::npos ? std::string_view{} : locale.substr(separator + 1);

    // The language must equal a table code exactly, case included; "C", "POSIX", the empty locale
    // and "ZH_TW" match none.
    const auto primary = std::find_if(k_primaries.begin(), k_primaries.end(),
                                      [&](const Primary& p) { return p.code == language; });
    // An unknown language ignores its territory entirely and yields English (United States).
    if (primary == k_primaries.end()) {
        return k_default_language;
    }
    // A listed pair wins over the home rule: de_AT takes sublanguage 0x03 from the table.
    for (const auto& sub : k_sublanguages) {
        if (sub.language == language && sub.territory == territory) {
            return LanguageId::make(primary->id, sub.id);
        }
    }
    // An empty territory skips the home rule: "ja" alone stays neutral, while "ja_JP" gets
    // sublanguage 1.
    if (!territory.empty() && is_home_territory(language, territory)) {
        return LanguageId::make(primary->id, 0x01);
    }
    // A known language whose territory is neither listed nor home: en_XX gives primary 0x09 with
    // sublanguage 0.
    return LanguageId::make(primary->id, 0x00);
}

LanguageId user_default_ui_language(const Environment& environment) {
    // The order gives precedence: LC_ALL, then LC_MESSAGES, then LANG. An unset or empty variable
    // is skipped, but the first non-empty one decides even when it names no known language, so
    // LC_ALL=C yields the default even though LANG is zh_TW.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = environment.get(name); value && !value->empty()) {
            return language_id_from_locale(*value);
        }
    }
    // With none of the three set, the result is the same default as for an unknown language.
    return k_default_language;
}

TextLanguage text_language(LanguageId language) {
    constexpr std::uint16_t chinese = 0x04;
    // Every non-Chinese language shares the English texts, whatever its sublanguage.
    if (language.primary() != chinese) return TextLanguage::english;
    switch (language.sublanguage()) {
        case 1:  // Taiwan
        case 3:  // Hong Kong
        case 5:  // Macao
            return TextLanguage::traditional_chinese;
        // Sublanguages 2 and 4 and the neutral 0 (a bare "zh" or an unlisted territory) get
        // simplified characters; zh_SG, for example, gives sublanguage 4 and so simplified.
        default:
            return TextLanguage::simplified_chinese;
    }
}

}  // namespace quor::platform
