/*
 * Reads the shell configuration JSON into a ShellConfig strictly: an unknown member in any object,
 * a wrongly typed value or a missing identifier is an error. An ObjectReader wraps one JSON
 * object, each read records its key as known, and a nested object gets its own reader sharing the
 * same error slot. finish then refuses keys no read named, so it must come after every read of
 * that object. Once the shared error is set, later reads look nothing up, and the first message is
 * what load_shell_config returns.
 */
#include "app/config/shell_config.hpp"

#include "util/json_document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>

namespace quor {

namespace {

using nlohmann::json;

// Reads the members of one JSON object into a record. Each read names the member it takes;
// `finish` then refuses every member that no read named. The first error is kept.
class ObjectReader {
  public:
    // error is held by reference and must outlive the reader; path is the dotted location used in
    // messages.
    ObjectReader(const json& object, std::string path, std::optional<std::string>& error)
        : m_object(object), m_path(std::move(path)), m_error(error) {
        // After this failure, member() looks nothing up, so every later read on this reader is a
        // no-op.
        if (!m_error && !object.is_object()) {
            m_error = fmt::format("invalid type: {}, expected an object for {}", object.type_name(),
                                  where());
        }
    }

    // An absent key leaves out unchanged, so the struct's initial value stands.
    void text(std::string_view key, std::string& out) { read(key, json::value_t::string, out); }
    void flag(std::string_view key, bool& out) { read(key, json::value_t::boolean, out); }

    // null counts as absent.
    void optional_text(std::string_view key, std::optional<std::string>& out) {
        // member() runs before the null check, so a null key still counts as known to finish.
        const json* value = member(key);
        if (value == nullptr || value->is_null()) return;
        std::string text;
        // read() looks the key up again and records it a second time; finish only tests
        // membership, so the repeat does no harm.
        read(key, json::value_t::string, text);
        out = std::move(text);
    }

    void text_list(std::string_view key, std::vector<std::string>& out) {
        const json* value = member(key);
        if (value == nullptr) return;
        // Elements are appended to whatever out already holds. On a non-string element, the ones
        // before it stay appended, but the error is set.
        if (!value->is_array()) return fail_type(key, *value, "an array of strings");
        for (const json& item : *value) {
            if (!item.is_string()) return fail_type(key, item, "an array of strings");
            out.push_back(item.get<std::string>());
        }
    }

    void text_map(std::string_view key, std::map<std::string, std::string>& out) {
        const json* value = member(key);
        if (value == nullptr) return;
        if (!value->is_object()) return fail_type(key, *value, "an object of strings");
        for (const auto& [name, item] : value->items()) {
            if (!item.is_string()) return fail_type(key, item, "an object of strings");
            // Assigning through operator[] replaces an entry out already holds under the same
            // name.
            out[name] = item.get<std::string>();
        }
    }

    // A nested object, read by `read_members` when it is present.
    template <class ReadMembers>
    void object(std::string_view key, ReadMembers read_members) {
        const json* value = member(key);
        if (value == nullptr) return;
        // The nested reader shares m_error, so an error at any depth stops reads everywhere. If
        // the value is not an object, read_members is skipped and finish returns at once.
        ObjectReader nested(*value, path_of(key), m_error);
        if (!m_error) read_members(nested);
        nested.finish();
    }

    // Checks presence only, without marking the key known; a later read of the same key checks its
    // type and registers it.
    void require(std::string_view key) {
        if (!m_error && !m_object.contains(key)) {
            m_error = fmt::format("missing field `{}` in {}", key, where());
        }
    }

    void finish() {
        if (m_error) return;
        // Reports the first unnamed member in the object's iteration order, then stops.
        for (const auto& [name, value] : m_object.items()) {
            if (std::find(m_known.begin(), m_known.end(), name) == m_known.end()) {
                m_error = fmt::format("unknown field `{}` in {}", name, where());
                return;
            }
        }
    }

  private:
    const json* member(std::string_view key) {
        // Every read marks its key known first, whether or not the object has it.
        m_known.emplace_back(key);
        if (m_error) return nullptr;
        auto found = m_object.find(key);
        return found == m_object.end() ? nullptr : &*found;
    }

    template <class T>
    void read(std::string_view key, json::value_t kind, T& out) {
        const json* value = member(key);
        if (value == nullptr) return;
        // The kind must match exactly, so e.g. a number where a boolean is expected fails. The
        // message offers only the two kinds read() serves.
        if (value->type() != kind) {
            return fail_type(key, *value, kind == json::value_t::string ? "a string" : "a boolean");
        }
        out = value->get<T>();
    }

    void fail_type(std::string_view key, const json& found, std::string_view expected) {
        // The first error wins; later failures are dropped.
        if (!m_error) {
            m_error = fmt::format("invalid type: {}, expected {} for `{}`", found.type_name(),
                                  expected, path_of(key));
        }
    }

    std::string path_of(std::string_view key) const {
        // E.g. path "app" and key "security" give "app.security"; at the top level the bare key is
        // used.
        return m_path.empty() ? std::string(key) : fmt::format("{}.{}", m_path, key);
    }
    std::string where() const {
        return m_path.empty() ? "the shell configuration" : fmt::format("`{}`", m_path);
    }

    const json& m_object;
    std::string m_path;  // "app.security"; empty for the document itself
    std::optional<std::string>& m_error;
    std::vector<std::string> m_known;
};

}  // namespace

Result<ShellConfig> load_shell_config(std::string_view text) {
    // A parse failure returns here, before any member is read.
    QUOR_TRY(parsed, parse_json(text));
    const json& document = *parsed;

    ShellConfig config;
    std::optional<std::string> error;
    ObjectReader top(document, "", error);
    top.optional_text("productName", config.product_name);
    // A text read of an absent key changes nothing silently, so this is what makes identifier
    // mandatory.
    top.require("identifier");
    top.text("identifier", config.identifier);
    top.text("version", config.version);
    // The lambdas write into config directly; each nested object's unknown members are refused
    // inside object() once its reads are done.
    top.object("app", [&](ObjectReader& app) {
        app.flag("globalPageApi", config.app.global_page_api);
        app.object("security", [&](ObjectReader& security) {
            security.text_map("headers", config.app.security.headers);
            security.optional_text("csp", config.app.security.csp);
        });
    });
    top.object("build", [&](ObjectReader& build) {
        build.text("frontendDist", config.build.frontend_dist);
    });
    top.object("bundle", [&](ObjectReader& bundle) {
        auto& b = config.bundle;
        bundle.flag("active", b.active);
        bundle.text_list("targets", b.targets);
        bundle.text_list("icon", b.icon);
        bundle.text_list("resources", b.resources);
        bundle.object("windows", [&](ObjectReader& windows) {
            windows.text("digestAlgorithm", b.windows.digest_algorithm);
            windows.object("wix", [&](ObjectReader& wix) {
                wix.text_list("language", b.windows.wix.language);
                wix.text("template", b.windows.wix.template_path);
            });
        });
    });
    top.optional_text("mainBinaryName", config.main_binary_name);
    // Placed last, because only keys named by the reads above count as known.
    top.finish();
    // One message, from whichever level failed first.
    if (error) return unexpected(std::move(*error));
    return config;
}

}  // namespace quor
