#pragma once

// The words of the question a page's beforeunload handler makes the web view ask (the page's own
// text is never shown), in each text language.
//
// Threading: pure; safe from any thread.

#include "platform/ui_language.hpp"

namespace quor::platform {

struct LeavePageTexts {
    const char* title;
    const char* question;
    const char* detail;
    const char* leave;  // the button that leaves; may carry a mnemonic ("_Leave Page")
    const char* stay;   // the button that stays
};

const LeavePageTexts& leave_page_texts(TextLanguage language);

}  // namespace quor::platform
