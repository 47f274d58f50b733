#pragma once

// Small pieces for writing compact JSON by hand where the exact text matters (the page's
// configuration object): numbers and strings in one fixed form.

#include <string>
#include <string_view>

namespace quor::json {

// A 64-bit float as JSON: the shortest digits that read back to the same value; plain notation
// with a fractional part (1200.0, 0.5, 0.00001) when the decimal exponent is from -5 to 15,
// exponent notation otherwise (1e+16, 1.5e-6); null for NaN and infinities.
std::string format_f64(double value);

// Appends `text` as a JSON string: quote, backslash and the control characters escaped
// (\b \t \n \f \r, others as \u00xx), everything else (slash, DEL, non-ASCII) as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quor::json
