#include "platform/gtk/engine_features.hpp"

#include "platform/gtk/gtk_handles.hpp"
#include "util/log.hpp"
#include "util/main_thread_check.hpp"

#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace quor::platform::gtk {

namespace {

// A Chromium feature name or switch and the engine feature that does the same.
struct FeatureSwitch {
    std::string_view browser_name;
    const char* engine_feature;
};

// WebKit gives shared array buffers to cross-origin isolated pages only; a feature that lifts
// that rule, as Chromium's does, may come in a later engine.
constexpr FeatureSwitch k_shared_array_buffer{"SharedArrayBuffer", "SharedArrayBuffer"};
constexpr FeatureSwitch k_webgpu{"--enable-unsafe-webgpu", "WebGPU"};

std::vector<FeatureSwitch> wanted(const BrowserArguments& arguments) {
    std::vector<FeatureSwitch> switches;
    const auto& enabled = arguments.enabled_features;
    if (std::find(enabled.begin(), enabled.end(), k_shared_array_buffer.browser_name) !=
        enabled.end()) {
        switches.push_back(k_shared_array_buffer);
    }
    if (arguments.enable_unsafe_webgpu) switches.push_back(k_webgpu);
    return switches;
}

WebKitFeature* find_feature(WebKitFeatureList* features, std::string_view identifier) {
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (identifier == webkit_feature_get_identifier(feature)) return feature;
    }
    return nullptr;
}

}  // namespace

void enable_engine_features(WebKitSettings* settings, const BrowserArguments& arguments) {
    QUOR_MAIN_THREAD_ONLY();
    const auto switches = wanted(arguments);
    if (switches.empty()) return;
    const FeatureListPtr features(webkit_settings_get_all_features());
    std::vector<std::string_view> lacking;
    for (const auto& feature_switch : switches) {
        if (WebKitFeature* feature = find_feature(features.get(), feature_switch.engine_feature)) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
        } else {
            lacking.push_back(feature_switch.browser_name);
        }
    }
    // Every window asks again; once is enough to tell.
    static std::atomic<bool> told{false};
    if (!lacking.empty() && !told.exchange(true)) {
        log_line("The web engine has no feature for {}", fmt::join(lacking, ", "));
    }
}

}  // namespace quor::platform::gtk
