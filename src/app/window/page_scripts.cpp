/*
 * Assembles the scripts a window's pages get at document start. The configuration script comes
 * first, then each k_scripts entry in table order, each wrapped in a closure that receives the
 * shared internals object. The find entry is dropped when find is off, and a resource the source
 * cannot supply is skipped without an error. The two-argument overload reads the embedded
 * resources, while the three-argument one accepts any source, so the list and its order are
 * decided in one place for both.
 */
#include "app/window/page_scripts.hpp"

#include "platform/download_mark.hpp"
#include "util/embedded_resources.hpp"

namespace quor {

namespace {

// One row of the script table. find_only marks the entries kept only when find is enabled.
struct ScriptEntry {
    std::string_view resource;
    shell::ScriptFrames frames;
    bool find_only;
};

using enum shell::ScriptFrames;

// The link helpers and sign-in detection run in every frame, since the frame bridge and the page
// events use them; everything else is for the top document only.
constexpr ScriptEntry k_scripts[] = {
    {"src/inject/link_helpers.js", all_frames, false},
    {"src/inject/auth.js", all_frames, false},
    {"src/inject/frame_links.js", all_frames, false},
    {"src/inject/frame_keys.js", all_frames, false},
    {"src/inject/inject_style.js", main_frame_only, false},
    {"src/inject/find.js", main_frame_only, true},
    {"src/inject/toast.js", main_frame_only, false},
    {"src/inject/page_events.js", main_frame_only, false},
    {"src/inject/site_styles.js", main_frame_only, false},
    {"src/inject/theme_observer.js", main_frame_only, false},
};

// Compared by content against each entry's path, so it must match a k_scripts path exactly, or no
// script receives the download mark.
constexpr std::string_view k_download_script = "src/inject/page_events.js";

}  // namespace

std::string download_mark_declaration() {
    std::string declaration = "const quorDownloadMark = \"";
    declaration += platform::download_mark();
    declaration += "\";\n";
    return declaration;
}

std::string enclosed_page_script(std::string_view source) {
    // The line breaks around the source matter: without them, a source ending in a // comment
    // would swallow the closing "})(...)".
    std::string script = "(function (quorInternals) {\n";
    script += source;
    // The first script to run creates the object and every later one finds it, so all closures
    // share one object. Symbol.for returns the same symbol for the same key in each script.
    script +=
        "\n})(window[Symbol.for(\"quor.internals\")] || (window[Symbol.for(\"quor.internals\")] = "
        "{}));\n";
    return script;
}

std::string configuration_script(std::string_view window_config_json) {
    std::string script = "window.quorConfig = ";
    script += window_config_json;
    // The JSON is inserted as it stands, so it must be a valid JavaScript expression.
    script += "; window.quorNativeDownloads = true;";
    return script;
}

std::vector<shell::PageScript> window_page_scripts(std::string configuration_script,
                                                   bool enable_find) {
    return window_page_scripts(std::move(configuration_script), enable_find,
                               [](std::string_view resource) -> std::optional<std::string> {
                                   if (auto source = embedded::resource(resource)) {
                                       return std::string(*source);
                                   }
                                   return std::nullopt;
                               });
}

std::vector<shell::PageScript> window_page_scripts(std::string configuration_script,
                                                   bool enable_find,
                                                   const PageScriptSource& source) {
    std::vector<shell::PageScript> scripts;
    // Placed first and left unwrapped so that its assignments land on window before any later
    // script reads quorConfig. It runs in every frame.
    scripts.push_back({std::move(configuration_script), all_frames});
    for (const ScriptEntry& entry : k_scripts) {
        // With find disabled, find.js is left out entirely.
        if (entry.find_only && !enable_find) continue;
        if (auto text = source(entry.resource)) {
            // The run's download mark inside the closure of the top document's script alone: no
            // frame and no page global can read it.
            if (entry.resource == k_download_script) text->insert(0, download_mark_declaration());
            scripts.push_back({enclosed_page_script(*text), entry.frames});
        }
    }
    return scripts;
}

}  // namespace quor
