/*
 * Picks toast texts: deciding_language chooses the page's language or the first locale variable,
 * is_chinese_language tests it, and download_message indexes the matching table by the enum value.
 */
#include "app/invoke/download/messages.hpp"

#include "util/unicode.hpp"

#include <array>

namespace quor::invoke {
namespace {

// Indexed by DownloadMessage. Fixed texts without quotes, backslashes, line breaks or markup:
// show_toast puts them into a script string as they are.
constexpr std::array<std::string_view, 4> k_english = {
    "Start downloading~",
    "Download successful, click to show in folder~",
    "Download failed~",
    "Cannot save to the download directory~",
};
// Same order as k_english and DownloadMessage.
constexpr std::array<std::string_view, 4> k_chinese = {
    "开始下载中~",
    "下载成功，点击在文件夹中显示~",
    "下载失败~",
    "无法保存到下载目录~",
};

}  // namespace

bool is_chinese_language(std::string_view language) {
    // For example, "zh-CN", "en-TW" and "fr-HK" are Chinese, while "en_US.UTF-8" and "ZH" are not.
    return language.starts_with("zh") || language.find("CN") != std::string_view::npos ||
           language.find("TW") != std::string_view::npos ||
           language.find("HK") != std::string_view::npos;
}

std::optional<std::string> deciding_language(const std::optional<std::string>& page_language,
                                             const platform::Environment& environment) {
    // Even an empty page language is returned as is, which then selects English.
    if (page_language) return page_language;
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        auto value = environment.get(name);
        // Unset variables and values that are not valid UTF-8 are skipped.
        if (value && is_valid_utf8(*value)) return value;
    }
    return std::nullopt;
}

std::string_view download_message(DownloadMessage message,
                                  const std::optional<std::string>& page_language,
                                  const platform::Environment& environment) {
    const auto language = deciding_language(page_language, environment);
    const auto& texts = language && is_chinese_language(*language) ? k_chinese : k_english;
    // The enum's four values, 0 to 3, match the four entries of each table.
    return texts[static_cast<std::size_t>(message)];
}

}  // namespace quor::invoke
