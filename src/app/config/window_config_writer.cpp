/*
 * Serializes a WindowConfig into a one-line JSON object by walking the window_fields() table and
 * letting ObjectWriter append each member under its key, with the write overload chosen by the
 * member's type. ObjectWriter holds the growing text, opened with a brace when it is made; finish
 * closes the object and moves the text out.
 */
#include "app/config/window_config_writer.hpp"

#include "util/json_writer.hpp"

#include <string_view>
#include <variant>

namespace quor {

namespace {

class ObjectWriter {
  public:
    ObjectWriter() { m_text.push_back('{'); }

    void write(std::string_view key, bool value) { write_key(key) += value ? "true" : "false"; }
    void write(std::string_view key, const std::string& value) {
        json::append_json_string(write_key(key), value);
    }
    void write(std::string_view key, const std::optional<std::string>& value) {
        if (value) {
            write(key, *value);
        } else {
            write_key(key) += "null";
        }
    }
    void write(std::string_view key, double value) { write_key(key) += json::format_f64(value); }
    void write(std::string_view key, std::uint32_t value) {
        write_key(key) += std::to_string(value);
    }

    // Callable only on an rvalue because it moves the text out and leaves the writer spent.
    std::string finish() && {
        m_text.push_back('}');
        return std::move(m_text);
    }

  private:
    std::string& write_key(std::string_view key) {
        // A size above one means a member already follows the opening brace, so every member after
        // the first is preceded by a comma.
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
    for (const auto& field : window_fields()) {
        std::visit([&](auto member) { out.write(field.key, w.*member); }, field.member);
    }
    return std::move(out).finish();
}

}  // namespace quor
