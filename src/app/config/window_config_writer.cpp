#include "app/config/window_config_writer.hpp"

#include "util/json_writer.hpp"

#include <string_view>

namespace quor {

namespace {

class ObjectWriter {
  public:
    ObjectWriter() { m_text.push_back('{'); }

    void flag(std::string_view key, bool value) { write_key(key) += value ? "true" : "false"; }
    void text(std::string_view key, std::string_view value) {
        json::append_json_string(write_key(key), value);
    }
    void optional_text(std::string_view key, const std::optional<std::string>& value) {
        if (value) {
            text(key, *value);
        } else {
            write_key(key) += "null";
        }
    }
    void f64(std::string_view key, double value) { write_key(key) += json::format_f64(value); }
    void u32(std::string_view key, std::uint32_t value) { write_key(key) += std::to_string(value); }

    std::string finish() && {
        m_text.push_back('}');
        return std::move(m_text);
    }

  private:
    std::string& write_key(std::string_view key) {
        if (m_text.size() > 1) m_text.push_back(',');
        json::append_json_string(m_text, key);
        m_text.push_back(':');
        return m_text;
    }

    std::string m_text;
};

}  // namespace

std::string write_window_config(const WindowConfig& w) {
    ObjectWriter out;
    out.text("url", w.url);
    out.flag("hide_title_bar", w.hide_title_bar);
    out.flag("transparent_title_bar", w.transparent_title_bar);
    out.flag("hide_window_decorations", w.hide_window_decorations);
    out.flag("fullscreen", w.fullscreen);
    out.flag("maximize", w.maximize);
    out.f64("width", w.width);
    out.f64("height", w.height);
    out.flag("resizable", w.resizable);
    out.text("url_type", w.url_type);
    out.flag("always_on_top", w.always_on_top);
    out.flag("dark_mode", w.dark_mode);
    out.flag("disabled_web_shortcuts", w.disabled_web_shortcuts);
    out.text("activation_shortcut", w.activation_shortcut);
    out.flag("hide_on_close", w.hide_on_close);
    out.flag("incognito", w.incognito);
    out.flag("restore_last_url", w.restore_last_url);
    out.flag("password_autosave", w.password_autosave);
    out.optional_text("title", w.title);
    out.flag("enable_wasm", w.enable_wasm);
    out.flag("new_window", w.new_window);
    out.flag("start_to_tray", w.start_to_tray);
    out.flag("force_internal_navigation", w.force_internal_navigation);
    out.text("internal_url_regex", w.internal_url_regex);
    out.flag("enable_find", w.enable_find);
    out.flag("navigation_buttons", w.navigation_buttons);
    out.u32("zoom", w.zoom);
    out.f64("min_width", w.min_width);
    out.f64("min_height", w.min_height);
    out.flag("ignore_certificate_errors", w.ignore_certificate_errors);
    return std::move(out).finish();
}

}  // namespace quor
