#pragma once

// The user's UI language as a Windows language identifier, so that choices made on it (the tray's
// label set) stay one pure function of a number: the primary language in the low 10 bits, the
// sublanguage in the 6 bits above, with the values Windows gives them (Chinese is primary 0x04;
// Taiwan 1, PRC 2, Hong Kong 3, Singapore 4, Macao 5).
//
// Threading: pure functions; safe from any thread.

#include "platform/environment.hpp"

#include <cstdint>
#include <string_view>

namespace quor::platform {

struct LanguageId {
    std::uint16_t value = 0;

    std::uint16_t primary() const { return value & 0x3ff; }
    std::uint16_t sublanguage() const { return value >> 10; }
    static constexpr LanguageId make(std::uint16_t primary, std::uint16_t sublanguage) {
        return LanguageId{static_cast<std::uint16_t>((sublanguage << 10) | primary)};
    }
    friend bool operator==(LanguageId, LanguageId) = default;
};

// English (United States): what a locale that names no known language ("C", "POSIX", "") gives.
inline constexpr LanguageId k_default_language = LanguageId::make(0x09, 0x01);

// A POSIX locale name ("zh_TW.UTF-8", "de_AT@euro", "pt_BR", "ja") as a language identifier. A
// known language with an unknown or missing territory gets the neutral sublanguage 0.
LanguageId language_id_from_locale(std::string_view locale);

// The UI language of the user: the locale of messages, i.e. the first of LC_ALL, LC_MESSAGES and
// LANG that is set to a non-empty value.
LanguageId user_default_ui_language(const Environment& environment = process_environment());

// The languages the program's own texts (tray menu, download display, dialogs) come in, as the
// Windows program ships them: Chinese in traditional characters for Taiwan, Hong Kong and Macao,
// in simplified characters for any other Chinese, English for every other language.
enum class TextLanguage { english, simplified_chinese, traditional_chinese };

TextLanguage text_language(LanguageId language);

// One text (or set of texts) in each text language.
template <class T>
struct Translations {
    T english;
    T simplified_chinese;
    T traditional_chinese;

    constexpr const T& in(TextLanguage language) const {
        switch (language) {
            case TextLanguage::simplified_chinese:
                return simplified_chinese;
            case TextLanguage::traditional_chinese:
                return traditional_chinese;
            case TextLanguage::english:
                break;
        }
        return english;
    }
};

}  // namespace quor::platform
