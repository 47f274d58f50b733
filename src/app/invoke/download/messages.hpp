#pragma once

// The download notices shown as toasts, in English or Chinese by the user's language.

#include "platform/environment.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quor::invoke {

enum class DownloadMessage { Started, SavedClickToShow, Failed, CannotSave };

// "zh" at the start, or "CN", "TW" or "HK" anywhere; case-sensitive, as the page scripts test it.
bool is_chinese_language(std::string_view language);

// The text that decides the language: the page's language when it reported one (even an empty
// one), else the first of LANG, LC_ALL, LC_MESSAGES and LANGUAGE that is set to valid UTF-8.
std::optional<std::string> deciding_language(const std::optional<std::string>& page_language,
                                             const platform::Environment& environment);

std::string_view download_message(
    DownloadMessage message, const std::optional<std::string>& page_language,
    const platform::Environment& environment = platform::process_environment());

}  // namespace quor::invoke
