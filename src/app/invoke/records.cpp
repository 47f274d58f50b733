#include "app/invoke/records.hpp"

#include "app/invoke/arguments.hpp"
#include "util/json_document.hpp"
#include "util/json_reader.hpp"

namespace quor::invoke {
namespace {

using json::FieldSpec;
using json::Presence;
using json::RecordSpec;
using json::ValueSpec;

const RecordSpec& download_file_params_spec() {
    static const RecordSpec spec{
        "DownloadFileParams",
        {
            FieldSpec{"url", ValueSpec::text()},
            FieldSpec{"filename", ValueSpec::text()},
            FieldSpec{"language", ValueSpec::optional_text(), Presence::optional},
            FieldSpec{"user_agent", ValueSpec::optional_text(), Presence::optional},
            FieldSpec{"page_url", ValueSpec::optional_text(), Presence::optional},
        },
        json::ExtraElements::fewer_elements,
    };
    return spec;
}

const RecordSpec& notification_params_spec() {
    static const RecordSpec spec{
        "NotificationParams",
        {
            FieldSpec{"id", ValueSpec::text()},
            FieldSpec{"title", ValueSpec::text()},
            FieldSpec{"body", ValueSpec::text()},
            FieldSpec{"icon", ValueSpec::text()},
            FieldSpec{"silent", ValueSpec::optional_flag(), Presence::defaulted,
                      json::Value{false}},
            FieldSpec{"tag", ValueSpec::optional_text(), Presence::defaulted,
                      json::Value{std::string()}},
        },
        json::ExtraElements::fewer_elements,
    };
    return spec;
}

// The record under `params`. The value was parsed already; its text is read again by the same
// strict reader as the configuration, so both forms and every message come from one place. The
// text is written without recursion: the reader refuses a value nested too deeply, but only once
// it has its text, and the page's value may be nested to any depth.
Result<json::Record> read_params(const nlohmann::json& args, std::string_view command,
                                 const RecordSpec& spec) {
    const nlohmann::json* value = find_argument(args, "params");
    if (value == nullptr) return unexpected(missing_argument_error(command, "params"));
    auto record = json::read_record(compact_json_text(*value), spec);
    if (!record)
        return unexpected(invalid_argument_error(command, "params", record.error().message));
    return std::move(*record);
}

}  // namespace

Result<DownloadFileParams> read_download_file_params(const nlohmann::json& args,
                                                     std::string_view command) {
    QUOR_TRY(record, read_params(args, command, download_file_params_spec()));
    return DownloadFileParams{
        record->text("url"), record->text("filename"), record->optional_text("language"),
        record->optional_text("user_agent"), record->optional_text("page_url")};
}

Result<NotificationParams> read_notification_params(const nlohmann::json& args,
                                                    std::string_view command) {
    QUOR_TRY(record, read_params(args, command, notification_params_spec()));
    return NotificationParams{record->text("id"),     record->text("title"),
                              record->text("body"),   record->text("icon"),
                              record->flag("silent"), record->optional_text("tag").value_or("")};
}

nlohmann::json write_notification_outcome(const NotificationOutcome& outcome) {
    // nlohmann::json keeps keys sorted, which is the record's own order here.
    return nlohmann::json{{"nativeClick", outcome.native_click},
                          {"suppressed", outcome.suppressed}};
}

}  // namespace quor::invoke
