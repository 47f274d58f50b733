#pragma once

// The strict record reader: binds JSON text, as util/json_lexer.hpp reads it, to records described
// as data.
//
// A record is read from a JSON object (by name) or a JSON array (by position). Names the record
// does not define are skipped however deeply their values nest; a name it defines may occur only
// once, and a repeat is refused as soon as the second name is read. Required fields missing from
// an object are reported in declaration order. Every error carries a line and a column.
//
// The record description (RecordSpec) says which keys exist, of which kind, and what happens when
// they are absent. Readers of other records (command arguments, for instance) describe their own
// records and reuse this code unchanged.

#include "util/json_lexer.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quor::json {

struct RecordSpec;

// The kind of one value. `optional_text` reads null as absent; `optional_flag` reads null as false.
struct ValueSpec {
    enum class Kind { text, flag, f64, u32, optional_text, optional_flag, list, record };

    Kind kind = Kind::text;
    const ValueSpec* element = nullptr;  // list: the kind of its elements
    const RecordSpec* record = nullptr;  // record: its description

    static ValueSpec text() { return {Kind::text}; }
    static ValueSpec flag() { return {Kind::flag}; }
    static ValueSpec f64() { return {Kind::f64}; }
    static ValueSpec u32() { return {Kind::u32}; }
    static ValueSpec optional_text() { return {Kind::optional_text}; }
    static ValueSpec optional_flag() { return {Kind::optional_flag}; }
    // The element and record descriptions must outlive every read that uses them.
    static ValueSpec list_of(const ValueSpec& element) { return {Kind::list, &element}; }
    static ValueSpec record_of(const RecordSpec& record) {
        return {Kind::record, nullptr, &record};
    }
};

struct Value;
using List = std::vector<Value>;

// A record read by its description: one value per field, in declaration order, with the defaults
// applied. Accessors take the field's key; asking for a key the description lacks, or with the
// wrong kind, is a programming error.
class Record {
  public:
    Record(const RecordSpec& spec, std::vector<Value> values);

    const RecordSpec& spec() const { return *m_spec; }
    const Value& at(std::string_view key) const;

    const std::string& text(std::string_view key) const;
    bool flag(std::string_view key) const;
    double f64(std::string_view key) const;
    std::uint32_t u32(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    const List& list(std::string_view key) const;
    const Record& record(std::string_view key) const;

  private:
    const RecordSpec* m_spec;
    std::vector<Value> m_values;
};

// One value read into a record. An absent optional text is the monostate.
struct Value {
    std::variant<std::monostate, std::string, bool, double, std::uint32_t, List, Record> data;
};

// How a field behaves when it is not given.
//  required:  refused ("missing field" in an object, "invalid length" in an array)
//  optional:  absent when missing from an object; in an array it still needs its position
//             (null there means absent)
//  defaulted: takes `default_value` in both forms
enum class Presence { required, optional, defaulted };

struct FieldSpec {
    std::string_view key;
    ValueSpec type;
    Presence presence = Presence::required;
    Value default_value{};
};

// What an array form longer than the record says.
//  trailing_characters: "trailing characters" (or "trailing comma" for a comma before the end),
//                       as a reader of the document text reports it
//  fewer_elements:      "invalid length N, expected fewer elements in array", N the array's length,
//                       as a reader of an already parsed argument value reports it
enum class ExtraElements { trailing_characters, fewer_elements };

struct RecordSpec {
    std::string_view name;  // "WindowConfig": messages say "struct WindowConfig"
    std::vector<FieldSpec> fields;
    ExtraElements extra_elements = ExtraElements::trailing_characters;
};

// Nested arrays and objects allowed along the values read into the record (skipped values do not
// count: they are skipped without recursion).
inline constexpr int k_max_nesting = 128;

// Reads the whole text as one record of `spec`: exactly one JSON value, surrounded by whitespace
// only.
Result<Record, ReadError> read_record(std::string_view text, const RecordSpec& spec);

}  // namespace quor::json
