// Url parsing and joining. The input is a base and a reference split at the first newline.
// A parsed URL written out must parse again to the same URL, and a join of two valid pieces
// that succeeds must be a URL that survives the same round trip.
#include "util/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_round_trip(const quor::Url& url) {
    const auto text = url.to_string();
    const auto again = quor::Url::parse(text);
    if (!again || again->to_string() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const auto base_text = input.substr(0, newline);
    const auto reference =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    const auto base = quor::Url::parse(base_text);
    if (!base) return 0;
    check_round_trip(*base);
    (void)base->origin();
    if (const auto joined = base->join(reference)) check_round_trip(*joined);
    return 0;
}
