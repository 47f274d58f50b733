#include "app/config/quor_config.hpp"

namespace quor {

namespace {

using json::FieldSpec;
using json::Presence;
using json::Record;
using json::RecordSpec;
using json::Value;
using json::ValueSpec;

FieldSpec required(std::string_view key, ValueSpec type) {
    return {key, type, Presence::required, {}};
}
FieldSpec defaulted(std::string_view key, ValueSpec type, Value value) {
    return {key, type, Presence::defaulted, std::move(value)};
}

RecordSpec platform_spec(ValueSpec type) {
    return {"PlatformSpecific",
            {required("macos", type), required("linux", type), required("windows", type)}};
}

const RecordSpec& platform_text_spec() {
    static const RecordSpec spec = platform_spec(ValueSpec::text());
    return spec;
}

const RecordSpec& platform_flag_spec() {
    static const RecordSpec spec = platform_spec(ValueSpec::flag());
    return spec;
}

const ValueSpec& text_element() {
    static const ValueSpec element = ValueSpec::text();
    return element;
}

const ValueSpec& window_element() {
    static const ValueSpec element = ValueSpec::record_of(window_config_spec());
    return element;
}

WindowConfig window_from(const Record& r) {
    WindowConfig w;
    w.url = r.text("url");
    w.hide_title_bar = r.flag("hide_title_bar");
    w.transparent_title_bar = r.flag("transparent_title_bar");
    w.hide_window_decorations = r.flag("hide_window_decorations");
    w.fullscreen = r.flag("fullscreen");
    w.maximize = r.flag("maximize");
    w.width = r.f64("width");
    w.height = r.f64("height");
    w.resizable = r.flag("resizable");
    w.url_type = r.text("url_type");
    w.always_on_top = r.flag("always_on_top");
    w.dark_mode = r.flag("dark_mode");
    w.disabled_web_shortcuts = r.flag("disabled_web_shortcuts");
    w.activation_shortcut = r.text("activation_shortcut");
    w.hide_on_close = r.flag("hide_on_close");
    w.incognito = r.flag("incognito");
    w.restore_last_url = r.flag("restore_last_url");
    w.password_autosave = r.flag("password_autosave");
    w.title = r.optional_text("title");
    w.enable_wasm = r.flag("enable_wasm");
    w.new_window = r.flag("new_window");
    w.start_to_tray = r.flag("start_to_tray");
    w.force_internal_navigation = r.flag("force_internal_navigation");
    w.internal_url_regex = r.text("internal_url_regex");
    w.enable_find = r.flag("enable_find");
    w.navigation_buttons = r.flag("navigation_buttons");
    w.zoom = r.u32("zoom");
    w.min_width = r.f64("min_width");
    w.min_height = r.f64("min_height");
    w.ignore_certificate_errors = r.flag("ignore_certificate_errors");
    return w;
}

template <class T>
PlatformSpecific<T> platform_from(const Record& r) {
    const auto get = [&](std::string_view key) { return std::get<T>(r.at(key).data); };
    return {get("macos"), get("linux"), get("windows")};
}

QuorConfig config_from(const Record& r) {
    QuorConfig c;
    for (const Value& window : r.list("windows"))
        c.windows.push_back(window_from(std::get<Record>(window.data)));
    c.user_agent = platform_from<std::string>(r.record("user_agent"));
    c.system_tray = platform_from<bool>(r.record("system_tray"));
    c.system_tray_path = r.text("system_tray_path");
    c.proxy_url = r.text("proxy_url");
    c.download_dir = r.text("download_dir");
    c.basic_auth = r.flag("basic_auth");
    c.multi_instance = r.flag("multi_instance");
    c.multi_window = r.flag("multi_window");
    c.launch_at_login = r.flag("launch_at_login");
    for (const Value& entry : r.list("content_blocking")) {
        c.content_blocking.push_back(std::get<std::string>(entry.data));
    }
    return c;
}

}  // namespace

const RecordSpec& window_config_spec() {
    const auto flag = ValueSpec::flag();
    const auto text = ValueSpec::text();
    const auto f64 = ValueSpec::f64();
    static const RecordSpec spec{"WindowConfig",
                                 {
                                     required("url", text),
                                     required("hide_title_bar", flag),
                                     defaulted("transparent_title_bar", flag, Value{false}),
                                     defaulted("hide_window_decorations", flag, Value{false}),
                                     required("fullscreen", flag),
                                     required("maximize", flag),
                                     required("width", f64),
                                     required("height", f64),
                                     required("resizable", flag),
                                     required("url_type", text),
                                     required("always_on_top", flag),
                                     required("dark_mode", flag),
                                     required("disabled_web_shortcuts", flag),
                                     required("activation_shortcut", text),
                                     required("hide_on_close", flag),
                                     required("incognito", flag),
                                     defaulted("restore_last_url", flag, Value{true}),
                                     defaulted("password_autosave", flag, Value{false}),
                                     {"title", ValueSpec::optional_text(), Presence::optional, {}},
                                     required("enable_wasm", flag),
                                     defaulted("new_window", flag, Value{false}),
                                     required("start_to_tray", flag),
                                     defaulted("force_internal_navigation", flag, Value{false}),
                                     defaulted("internal_url_regex", text, Value{std::string()}),
                                     defaulted("enable_find", flag, Value{false}),
                                     defaulted("navigation_buttons", flag, Value{false}),
                                     defaulted("zoom", ValueSpec::u32(), Value{std::uint32_t{100}}),
                                     defaulted("min_width", f64, Value{0.0}),
                                     defaulted("min_height", f64, Value{0.0}),
                                     defaulted("ignore_certificate_errors", flag, Value{false}),
                                 }};
    return spec;
}

const RecordSpec& quor_config_spec() {
    const auto flag = ValueSpec::flag();
    const auto text = ValueSpec::text();
    static const RecordSpec spec{
        "QuorConfig",
        {
            required("windows", ValueSpec::list_of(window_element())),
            required("user_agent", ValueSpec::record_of(platform_text_spec())),
            required("system_tray", ValueSpec::record_of(platform_flag_spec())),
            required("system_tray_path", text),
            required("proxy_url", text),
            defaulted("download_dir", text, Value{std::string()}),
            defaulted("basic_auth", flag, Value{false}),
            defaulted("multi_instance", flag, Value{false}),
            defaulted("multi_window", flag, Value{false}),
            defaulted("launch_at_login", flag, Value{false}),
            defaulted("content_blocking", ValueSpec::list_of(text_element()), Value{json::List{}}),
        }};
    return spec;
}

QuorConfig copy_quor_config(const QuorConfig& config) {
    // Every member is a value type, so the copy shares nothing with the original.
    return config;
}

Result<QuorConfig, json::ReadError> load_quor_config(std::string_view text) {
    auto record = json::read_record(text, quor_config_spec());
    if (!record) return Unexpected(std::move(record).error());
    return config_from(*record);
}

}  // namespace quor
