// The start-up document reader on arbitrary text: every input gives a configuration or a read
// error with a position inside the text; nothing else.
#include "app/config/quor_config.hpp"
#include "util/json_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = quor::load_quor_config(text);
    if (!config) {
        const auto& error = config.error();
        // A position past the text's last line would point the user at nothing.
        if (error.message.empty() || error.line > size + 1) std::abort();
        (void)quor::json::format_read_error(error);
    }
    return 0;
}
