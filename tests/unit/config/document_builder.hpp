#pragma once

// Builds small quor.json texts for the tests: a minimal valid document whose members can be
// replaced, removed or added one at a time.

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quor::testing {

// A file of the source tree, such as the embedded documents under config/.
inline std::string read_source_file(const std::string& relative) {
    std::ifstream in(std::string(QUOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Members {
  public:
    Members(std::vector<std::pair<std::string, std::string>> items) : m_items(std::move(items)) {}

    // Replaces the member's raw JSON value, or appends the member when it is not there.
    Members with(const std::string& key, const std::string& raw_value) const {
        Members copy = *this;
        for (auto& [name, value] : copy.m_items) {
            if (name == key) {
                value = raw_value;
                return copy;
            }
        }
        copy.m_items.emplace_back(key, raw_value);
        return copy;
    }

    Members without(const std::string& key) const {
        Members copy = *this;
        std::erase_if(copy.m_items, [&](const auto& item) { return item.first == key; });
        return copy;
    }

    std::string json() const {
        std::string out = "{";
        for (const auto& [name, value] : m_items) {
            if (out.size() > 1) out += ", ";
            out += "\"" + name + "\": " + value;
        }
        return out + "}";
    }

  private:
    std::vector<std::pair<std::string, std::string>> m_items;
};

// A window entry with exactly the sixteen required keys.
inline Members minimal_window() {
    return Members({{"url", "\"https://example.com\""},
                    {"hide_title_bar", "false"},
                    {"fullscreen", "false"},
                    {"maximize", "false"},
                    {"width", "800"},
                    {"height", "600"},
                    {"resizable", "true"},
                    {"url_type", "\"web\""},
                    {"always_on_top", "false"},
                    {"dark_mode", "false"},
                    {"disabled_web_shortcuts", "false"},
                    {"activation_shortcut", "\"\""},
                    {"hide_on_close", "false"},
                    {"incognito", "false"},
                    {"enable_wasm", "false"},
                    {"start_to_tray", "false"}});
}

// A configuration with exactly the five required keys, holding one window entry.
inline Members minimal_config(const std::string& window_json = minimal_window().json()) {
    return Members({{"windows", "[" + window_json + "]"},
                    {"user_agent", R"({"macos": "mac", "linux": "lin", "windows": "win"})"},
                    {"system_tray", R"({"macos": false, "linux": true, "windows": false})"},
                    {"system_tray_path", "\"\""},
                    {"proxy_url", "\"\""}});
}

}  // namespace quor::testing
