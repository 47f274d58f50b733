/*
 * Builds the scripts the shell adds to a web view. It adds nothing unless the context asks for the
 * global page API; otherwise it adds that API's scripts, then one embedded script for each plugin
 * that has one. Each script is bound to the main frame only.
 */
#include "shell/page_scripts.hpp"

#include "util/embedded_resources.hpp"

namespace quor::shell {

namespace {

PageScript main_frame_script(std::string_view source) {
    return PageScript{std::string(source), ScriptFrames::main_frame_only};
}

}  // namespace

std::vector<PageScript> shell_page_scripts(const Context& context,
                                           const std::vector<PluginSpec>& plugins) {
    std::vector<PageScript> scripts;
    if (!context.with_global_page_api) return scripts;
    for (auto source : context.page_api_scripts) scripts.push_back(main_frame_script(source));
    for (const auto& plugin : plugins) {
        const char* path = nullptr;
        if (std::holds_alternative<ShellOpenPluginSpec>(plugin))
            path = "src/shell/scripts/shell_open_links.js";
        if (std::holds_alternative<NotificationPluginSpec>(plugin))
            path = "src/shell/scripts/notification.js";
        if (path == nullptr) continue;
        // A plugin whose embedded script is not found adds nothing instead of failing the whole
        // list.
        if (auto source = embedded::resource(path)) scripts.push_back(main_frame_script(*source));
    }
    return scripts;
}

}  // namespace quor::shell
