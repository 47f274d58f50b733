/*
 * Returns the leave-page question's texts for a text language from one compile-time table; each
 * call hands back a reference into static storage.
 */
#include "platform/leave_page_texts.hpp"

namespace quor::platform {

const LeavePageTexts& leave_page_texts(TextLanguage language) {
    // Rows follow Translations' member order: English, simplified Chinese, traditional Chinese.
    static constexpr Translations<LeavePageTexts> texts{
        {"Leave page?", "Leave this page?", "Changes you made may not be saved.", "_Leave Page",
         "_Stay on Page"},
        {"离开此页？", "要离开此页吗？", "系统可能不会保存您所做的更改。", "离开此页(_L)",
         "留在此页(_S)"},
        {"離開此頁？", "要離開此頁嗎？", "系統可能不會儲存你所做的變更。", "離開此頁(_L)",
         "留在此頁(_S)"},
    };
    return texts.in(language);
}

}  // namespace quor::platform
