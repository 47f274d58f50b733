/*
 * Checks the list of scripts each window runs. The configuration script comes first in every
 * frame, then the embedded scripts in a fixed order, each with its frame scope. find.js is
 * included only when find is enabled, and a script that is not embedded is skipped. page_events.js
 * receives the run's download mark, which no all-frames script may contain. Each embedded script
 * is wrapped in a closure that gets a shared object.
 */
#include "app/window/page_scripts.hpp"

#include <gtest/gtest.h>

#include "util/embedded_resources.hpp"

namespace quor {
namespace {

using shell::ScriptFrames;

// The order the scripts rely on: later ones use the globals of earlier ones.
const std::vector<std::pair<std::string, ScriptFrames>> k_order = {
    {"src/inject/link_helpers.js", ScriptFrames::all_frames},
    {"src/inject/auth.js", ScriptFrames::all_frames},
    {"src/inject/frame_links.js", ScriptFrames::all_frames},
    {"src/inject/frame_keys.js", ScriptFrames::all_frames},
    {"src/inject/inject_style.js", ScriptFrames::main_frame_only},
    {"src/inject/find.js", ScriptFrames::main_frame_only},
    {"src/inject/toast.js", ScriptFrames::main_frame_only},
    {"src/inject/page_events.js", ScriptFrames::main_frame_only},
    {"src/inject/site_styles.js", ScriptFrames::main_frame_only},
    {"src/inject/theme_observer.js", ScriptFrames::main_frame_only},
};

// Builds the expected list the same way the code under test should: CONFIG in all frames, then
// each embedded script in order, wrapped, with the mark declaration prepended only to
// page_events.js.
std::vector<shell::PageScript> expected_scripts(bool enable_find) {
    std::vector<shell::PageScript> scripts = {{"CONFIG", ScriptFrames::all_frames}};
    for (const auto& [path, frames] : k_order) {
        if (path == "src/inject/find.js" && !enable_find) continue;
        if (auto source = embedded::resource(path)) {
            std::string text(*source);
            if (path == "src/inject/page_events.js") text.insert(0, download_mark_declaration());
            scripts.push_back({enclosed_page_script(text), frames});
        }
    }
    return scripts;
}

TEST(PageScripts, ConfigurationFirstThenTheEmbeddedScriptsInOrderWithFindOnlyWhenEnabled) {
    for (bool enable_find : {false, true}) {
        EXPECT_EQ(window_page_scripts("CONFIG", enable_find), expected_scripts(enable_find))
            << "enable_find " << enable_find;
    }
    // Without any embedded script both lists would hold only CONFIG and the comparison above would
    // prove nothing.
    ASSERT_TRUE(embedded::resource("src/inject/toast.js")) << "at least one script is embedded";
}

TEST(PageScripts, TheRunsDownloadMarkIsSecretAndReachesNoScriptThatFramesRun) {
    const std::string declaration = download_mark_declaration();
    ASSERT_TRUE(declaration.starts_with("const quorDownloadMark = \"quor-download-"));
    // The mark is the fixed declaration plus 32 characters between the quotes.
    EXPECT_EQ(declaration.size(),
              std::string("const quorDownloadMark = \"quor-download-\";\n").size() + 32);
    for (const auto& script : window_page_scripts("CONFIG", true)) {
        // Only scripts run in every frame are checked, since those also reach frames of other
        // sites.
        if (script.frames == ScriptFrames::all_frames) {
            EXPECT_EQ(script.source.find("quor-download-"), std::string::npos)
                << script.source.substr(0, 80);
        }
    }
}

// The source ends with a newline before the closing so a last-line comment stays closed, and the
// shared object is reached through Symbol.for, created on first use.
TEST(PageScripts, EachScriptRunsInAClosureThatReceivesTheSharedObject) {
    // A trailing line comment must not swallow the closing of the closure.
    EXPECT_EQ(enclosed_page_script("var a = 1; // last"),
              "(function (quorInternals) {\nvar a = 1; // "
              "last\n})(window[Symbol.for(\"quor.internals\")] || "
              "(window[Symbol.for(\"quor.internals\")] = {}));\n");
}

// The JSON is inserted unchanged, followed by the flag for native downloads.
TEST(PageScripts, ConfigurationScriptWrapsTheWindowJson) {
    EXPECT_EQ(
        configuration_script(R"({"url":"https://e.com/"})"),
        R"(window.quorConfig = {"url":"https://e.com/"}; window.quorNativeDownloads = true;)");
}

}  // namespace
}  // namespace quor
