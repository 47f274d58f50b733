#pragma once

// The words of the page shown in place of a page whose renderer kept crashing and is not reloaded
// by itself any more, in each text language.
//
// Threading: pure; safe from any thread.

#include "platform/ui_language.hpp"

namespace quor::platform {

struct StoppedPageTexts {
    const char* language_tag;  // of the texts, for the page's lang attribute
    const char* title;
    const char* message;
    const char* reload;  // the button that loads the page again
};

const StoppedPageTexts& stopped_page_texts(TextLanguage language);

}  // namespace quor::platform
