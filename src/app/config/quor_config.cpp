/*
 * Turns quor.json text into a QuorConfig in two stages: json::read_record checks the text against
 * quor_config_spec, then config_from copies the checked Record into plain structs. The window keys
 * are listed once, in k_window_fields. window_config_spec builds the window record description
 * from that table, and window_from walks the same table to fill each member, so a key added to the
 * table is both checked and mapped. Every spec is built once in a function-local static and handed
 * out by reference.
 */
#include "app/config/quor_config.hpp"

#include <type_traits>
#include <utility>

namespace quor {

namespace {

using json::FieldSpec;
using json::Presence;
using json::Record;
using json::RecordSpec;
using json::Value;
using json::ValueSpec;

// No default value: read_record must find the key in the document.
FieldSpec required(std::string_view key, ValueSpec type) {
    return {key, type, Presence::required, {}};
}
// The given value stands in when the document leaves the key out.
FieldSpec defaulted(std::string_view key, ValueSpec type, Value value) {
    return {key, type, Presence::defaulted, std::move(value)};
}

// All three platform keys are required; the same shape serves both the text and the flag records.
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

// Calls window_config_spec, so the window description is built on first use of this element spec.
const ValueSpec& window_element() {
    static const ValueSpec element = ValueSpec::record_of(window_config_spec());
    return element;
}

// The description and the value of one member's type.
template <class T>
ValueSpec value_spec_of() {
    // Each alternative of WindowField::Member needs a branch here, because the table and
    // window_config_spec reach this for every member type.
    if constexpr (std::is_same_v<T, std::string>) return ValueSpec::text();
    if constexpr (std::is_same_v<T, bool>) return ValueSpec::flag();
    if constexpr (std::is_same_v<T, double>) return ValueSpec::f64();
    if constexpr (std::is_same_v<T, std::uint32_t>) return ValueSpec::u32();
    if constexpr (std::is_same_v<T, std::optional<std::string>>) return ValueSpec::optional_text();
}

template <class T>
T value_of(const Record& r, std::string_view key) {
    // An optional key may be missing from the record, so it goes through optional_text. Every
    // other key is required or defaulted and so present, and the spec has already checked its
    // type, which std::get relies on.
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return r.optional_text(key);
    } else {
        return std::get<T>(r.at(key).data);
    }
}

// The type a member pointer points to, e.g. bool for bool WindowConfig::*; the reference is
// stripped because .* on an lvalue yields one.
template <class T>
using MemberType =
    std::remove_reference_t<decltype(std::declval<WindowConfig&>().*std::declval<T>())>;

constexpr auto k_required = Presence::required;
constexpr auto k_optional = Presence::optional;
constexpr auto k_defaulted = Presence::defaulted;

// A defaulted key takes its default from WindowConfig's initializer, e.g. an absent "zoom" gives
// 100; an optional key ("title") stays absent.
const WindowField k_window_fields[] = {
    {"url", &WindowConfig::url, k_required},
    {"hide_title_bar", &WindowConfig::hide_title_bar, k_required},
    {"transparent_title_bar", &WindowConfig::transparent_title_bar, k_defaulted},
    {"hide_window_decorations", &WindowConfig::hide_window_decorations, k_defaulted},
    {"fullscreen", &WindowConfig::fullscreen, k_required},
    {"maximize", &WindowConfig::maximize, k_required},
    {"width", &WindowConfig::width, k_required},
    {"height", &WindowConfig::height, k_required},
    {"resizable", &WindowConfig::resizable, k_required},
    {"url_type", &WindowConfig::url_type, k_required},
    {"always_on_top", &WindowConfig::always_on_top, k_required},
    {"dark_mode", &WindowConfig::dark_mode, k_required},
    {"disabled_web_shortcuts", &WindowConfig::disabled_web_shortcuts, k_required},
    {"activation_shortcut", &WindowConfig::activation_shortcut, k_required},
    {"hide_on_close", &WindowConfig::hide_on_close, k_required},
    {"incognito", &WindowConfig::incognito, k_required},
    {"restore_last_url", &WindowConfig::restore_last_url, k_defaulted},
    {"password_autosave", &WindowConfig::password_autosave, k_defaulted},
    {"title", &WindowConfig::title, k_optional},
    {"enable_wasm", &WindowConfig::enable_wasm, k_required},
    {"new_window", &WindowConfig::new_window, k_defaulted},
    {"start_to_tray", &WindowConfig::start_to_tray, k_required},
    {"force_internal_navigation", &WindowConfig::force_internal_navigation, k_defaulted},
    {"internal_url_regex", &WindowConfig::internal_url_regex, k_defaulted},
    {"enable_find", &WindowConfig::enable_find, k_defaulted},
    {"navigation_buttons", &WindowConfig::navigation_buttons, k_defaulted},
    {"zoom", &WindowConfig::zoom, k_defaulted},
    {"min_width", &WindowConfig::min_width, k_defaulted},
    {"min_height", &WindowConfig::min_height, k_defaulted},
    {"ignore_certificate_errors", &WindowConfig::ignore_certificate_errors, k_defaulted},
};

// For each entry, std::visit picks the stored member pointer and value_of reads the key as that
// member's type. For example, "zoom" holds a uint32_t pointer, so value_of<std::uint32_t> takes
// the u32 value.
WindowConfig window_from(const Record& r) {
    WindowConfig w;
    for (const auto& field : k_window_fields) {
        std::visit(
            [&](auto member) { w.*member = value_of<MemberType<decltype(member)>>(r, field.key); },
            field.member);
    }
    return w;
}

template <class T>
PlatformSpecific<T> platform_from(const Record& r) {
    // platform_spec makes all three keys required, and the spec type matches T (text for
    // std::string, flag for bool), so std::get finds its alternative.
    const auto get = [&](std::string_view key) { return std::get<T>(r.at(key).data); };
    return {get("macos"), get("linux"), get("windows")};
}

// Assumes r passed quor_config_spec: required and defaulted keys are all present and list elements
// have their checked types. Each std::get depends on that.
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
    // An absent key yields the empty list default, so nothing is added.
    for (const Value& entry : r.list("content_blocking")) {
        c.content_blocking.push_back(std::get<std::string>(entry.data));
    }
    return c;
}

}  // namespace

// A view of the static table, valid for the whole program.
std::span<const WindowField> window_fields() {
    return k_window_fields;
}

const RecordSpec& window_config_spec() {
    // Built on the first call; later calls reuse the same description.
    static const RecordSpec spec = [] {
        // A default-constructed WindowConfig supplies the defaults, so the member initializers are
        // the one place default values are set.
        const WindowConfig initial;
        RecordSpec made{"WindowConfig", {}};
        for (const auto& field : k_window_fields) {
            std::visit(
                [&](auto member) {
                    using T = MemberType<decltype(member)>;
                    // Fields are appended in table order, which matches the declaration order of
                    // WindowConfig.
                    FieldSpec& added = made.fields.emplace_back();
                    added.key = field.key;
                    added.type = value_spec_of<T>();
                    added.presence = field.presence;
                    // A text that may be absent is never defaulted: absent is its default.
                    if constexpr (!std::is_same_v<T, std::optional<std::string>>) {
                        // Only defaulted keys carry a value; required ones keep default_value as
                        // constructed.
                        if (field.presence == k_defaulted)
                            added.default_value.data = initial.*member;
                    }
                },
                field.member);
        }
        return made;
    }();
    return spec;
}

const RecordSpec& quor_config_spec() {
    // Rebuilt on every call but used only while the static below is first initialized.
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

// A read error passes through unchanged. Once the record is checked, the mapping has no failure
// path.
Result<QuorConfig, json::ReadError> load_quor_config(std::string_view text) {
    auto record = json::read_record(text, quor_config_spec());
    if (!record) return Unexpected(std::move(record).error());
    return config_from(*record);
}

}  // namespace quor
