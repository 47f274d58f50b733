#pragma once

// The download notices shown as toasts, in English or Chinese by the user's language.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quor::invoke {

enum class DownloadMessage { Started, SavedClickToShow, Failed, CannotSave };

// Reads one environment variable; none when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> read_process_environment(const char* name);

// "zh" at the start, or "CN", "TW" or "HK" anywhere; case-sensitive, as the page scripts test it.
bool is_chinese_language(std::string_view language);

// The text that decides the language: the page's language when it reported one (even an empty
// one), else the first of LANG, LC_ALL, LC_MESSAGES and LANGUAGE that is set to valid UTF-8.
std::optional<std::string> deciding_language(const std::optional<std::string>& page_language,
                                             const EnvironmentReader& environment);

std::string_view download_message(DownloadMessage message,
                                  const std::optional<std::string>& page_language,
                                  const EnvironmentReader& environment = read_process_environment);

}  // namespace quor::invoke
