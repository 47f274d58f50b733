/*
 * Returns the stopped page's texts for a text language from one compile-time table, ordered
 * English, simplified, traditional; each row starts with its language tag.
 */
#include "platform/stopped_page_texts.hpp"

namespace quor::platform {

const StoppedPageTexts& stopped_page_texts(TextLanguage language) {
    static constexpr Translations<StoppedPageTexts> texts{
        {"en", "This page stopped", "This page stopped working. Reload it to carry on.", "Reload"},
        {"zh-Hans", "此页面已停止运行", "此页面已停止运行。重新加载即可继续。", "重新加载"},
        {"zh-Hant", "此頁面已停止運作", "此頁面已停止運作。重新載入即可繼續。", "重新載入"},
    };
    return texts.in(language);
}

}  // namespace quor::platform
