// The argument records of page commands on any JSON a page can send.
#include "app/invoke/arguments.hpp"
#include "app/invoke/records.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

// Only well-formed JSON reaches the record readers, and each reader's result is dropped, so a run
// fails only when a reader crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Passing no callback and false for exceptions makes malformed input come back as a discarded
    // value instead of throwing.
    const auto args = nlohmann::json::parse(data, data + size, nullptr, false);
    if (args.is_discarded()) return 0;
    (void)quor::invoke::read_download_file_params(args, "download_file");
    (void)quor::invoke::read_notification_params(args, "show_notification");
    (void)quor::invoke::read_optional_integer(args, "set_dock_badge", "count");
    (void)quor::invoke::read_byte(args, "set_zoom", "level");
    (void)quor::invoke::read_number(args, "set_zoom", "factor");
    (void)quor::invoke::describe_json_value(args);
    return 0;
}
