#include "app/invoke/download/destination.hpp"

#include "util/unicode.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace quor::invoke {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_not_absolute = "Download directory must be an absolute path or ~/path";
constexpr std::string_view k_not_under_home =
    "Download directory after ~/ must be relative to the home directory";
// What a control character in a proposed name becomes.
constexpr char k_control_replacement = '_';
// The file-name limit of the usual Linux file systems, for a folder that does not say its own.
constexpr std::size_t k_default_name_limit = 255;

// The folder a "~" or "~/rest" setting names; none when the setting is not of that form.
std::optional<Result<fs::path>> home_relative(std::string_view setting,
                                              const UserFolders& folders) {
    if (setting != "~" && !setting.starts_with("~/")) return std::nullopt;
    auto home = folders.home();
    if (!home) return Result<fs::path>(unexpected(home.error()));
    const fs::path rest(setting.size() > 2 ? setting.substr(2) : std::string_view{});
    // A rest with a root would replace the home folder when joined, and one that starts with a
    // root name would name another drive or share.
    if (rest.has_root_directory() || rest.has_root_name()) {
        return Result<fs::path>(unexpected(std::string(k_not_under_home)));
    }
    return Result<fs::path>(rest.empty() ? *home : *home / rest);
}

struct StemAndExtension {
    std::string stem;
    std::optional<std::string> extension;
};

// Splits a file name at its last dot; a name whose only dot comes first has no extension.
StemAndExtension split_file_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// Names handed to downloads whose files do not exist yet. The lock also makes a search and the
// reservation of what it found one step.
struct Reservations {
    std::mutex mutex;
    std::set<fs::path> names;
};
Reservations& reservations() {
    static Reservations instance;
    return instance;
}

class Reservation {
  public:
    explicit Reservation(fs::path name) : m_name(std::move(name)) {}
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() {
        auto& registry = reservations();
        std::lock_guard lock(registry.mutex);
        registry.names.erase(m_name);
    }

  private:
    fs::path m_name;
};

bool anything_at(const fs::path& path) {
    std::error_code error;
    // A failing test counts as free: the create-new step still refuses anything there.
    return fs::exists(fs::symlink_status(path, error));
}

fs::path with_suffix(fs::path path, std::string_view suffix) {
    path += std::string(suffix);
    return path;
}

// Taken: anything under the name, a link whatever it points at (a dangling link would let the
// file be written wherever it points), or a name reserved by another download. With a partial
// file suffix the partial file's place must be empty as well: the web view opens that name
// for writing without asking what is there, so a link planted under it would send the body
// wherever it points, and a pipe or a device would be written into.
bool is_taken(const fs::path& candidate, std::string_view partial_suffix,
              const std::set<fs::path>& reserved) {
    return anything_at(candidate) || reserved.contains(candidate) ||
           (!partial_suffix.empty() && anything_at(with_suffix(candidate, partial_suffix)));
}

// The number after the stem's last "-" when it is an unsigned 32-bit decimal ("+" allowed).
std::optional<std::uint32_t> trailing_counter(std::string_view digits) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

Result<fs::path> resolve_download_dir_from(std::string_view setting, const UserFolders& folders) {
    fs::path folder;
    if (setting.empty()) {
        QUOR_TRY(downloads, folders.downloads());
        folder = std::move(*downloads);
    } else {
        auto candidate = home_relative(setting, folders);
        if (candidate && !*candidate) return unexpected(candidate->error());
        folder = candidate ? std::move(**candidate) : fs::path(setting);
        if (!folder.is_absolute() || setting.find('\0') != std::string_view::npos) {
            return unexpected(std::string(k_not_absolute));
        }
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return unexpected(fmt::format("Cannot create download directory {}: {}", folder.string(),
                                      error.message()));
    }
    return folder;
}

namespace {

// Control characters are valid in Linux file names, but a newline, a tab or an escape sequence
// in a name breaks terminals, shells and scripts that list the folder.
std::string replace_control_characters(std::string_view name) {
    std::string replaced;
    replaced.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F) {
            replaced += k_control_replacement;
        } else if (c1) {
            replaced += k_control_replacement;
            ++i;
        } else {
            replaced += name[i];
        }
    }
    return replaced;
}

}  // namespace

std::string sanitize_download_filename(std::string_view proposed_text) {
    // Format controls would let a name show other than it is ("\u202Etxt.exe" reads "exe.txt").
    const std::string without_controls = remove_format_controls(proposed_text);
    const std::string_view proposed = without_controls;
    std::string_view chosen;
    // Pieces from the last towards the first; the first one that is not blank wins.
    std::size_t end = proposed.size();
    for (;;) {
        const auto separator =
            end == 0 ? std::string_view::npos : proposed.find_last_of("/\\", end - 1);
        const std::size_t begin = separator == std::string_view::npos ? 0 : separator + 1;
        chosen = trim_unicode_whitespace(proposed.substr(begin, end - begin));
        if (!chosen.empty() || separator == std::string_view::npos) break;
        end = separator;
    }
    // A NUL ends the name the system sees, so that name would not be the one checked for.
    if (chosen.empty() || chosen == "." || chosen == ".." ||
        chosen.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) {
        return "download";
    }
    return replace_control_characters(chosen);
}

namespace {

// The longest file name, in bytes, that the file system of `folder` takes.
std::size_t name_limit(const fs::path& folder) {
#if __has_include(<unistd.h>)
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit > 0) return static_cast<std::size_t>(limit);
#else
    (void)folder;
#endif
    return k_default_name_limit;
}

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_to(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The file name made of `base`, `counter` (such as "-2", or empty) and the extension, with
// `base` shortened so that the name fits in `limit` bytes. The extension and the counter stay:
// they are what tells the files apart and what opens them. An extension too long to keep is
// cut together with the rest.
std::string fitted_name(std::string_view base, std::string_view counter,
                        const std::optional<std::string>& extension, std::size_t limit) {
    const std::size_t tail = counter.size() + (extension ? extension->size() + 1 : 0);
    if (tail < limit) {
        std::string name(cut_to(base, limit - tail));
        name += counter;
        if (extension) name += "." + *extension;
        return name;
    }
    std::string whole(base);
    whole += counter;
    if (extension) whole += "." + *extension;
    return std::string(cut_to(whole, limit));
}

// `path` with its file name shortened to fit.
fs::path fitted_path(const fs::path& path, std::size_t limit) {
    const std::string name = path.filename().string();
    if (name.size() <= limit) return path;
    auto [stem, extension] = split_file_name(name);
    return path.parent_path() / fitted_name(stem, "", extension, limit);
}

fs::path first_free_path(const fs::path& given, std::string_view partial_suffix,
                         const std::set<fs::path>& reserved) {
    // The partial file's name must fit as well.
    const std::size_t full_limit = name_limit(given.parent_path());
    const std::size_t limit =
        full_limit > partial_suffix.size() + 1 ? full_limit - partial_suffix.size() : 1;
    fs::path path = fitted_path(given, limit);
    fs::path candidate = path;
    for (;;) {
        if (!is_taken(candidate, partial_suffix, reserved)) return candidate;

        auto [stem, extension] = split_file_name(candidate.filename().string());
        std::string_view base = stem;
        std::string counter_text;
        const auto hyphen = stem.rfind('-');
        const auto counter = hyphen == std::string::npos
                                 ? std::nullopt
                                 : trailing_counter(std::string_view(stem).substr(hyphen + 1));
        if (counter) {
            if (*counter == std::numeric_limits<std::uint32_t>::max()) return path;
            base = std::string_view(stem).substr(0, hyphen);
            counter_text = fmt::format("-{}", *counter + 1);
        } else {
            counter_text = "-1";
        }
        candidate = candidate.parent_path() / fitted_name(base, counter_text, extension, limit);
    }
}

}  // namespace

fs::path free_download_path(const fs::path& path, std::string_view partial_suffix) {
    auto& registry = reservations();
    std::lock_guard lock(registry.mutex);
    return first_free_path(path, partial_suffix, registry.names);
}

ReservedDownloadPath reserve_free_download_path(const fs::path& path,
                                                std::string_view partial_suffix) {
    auto& registry = reservations();
    std::lock_guard lock(registry.mutex);
    fs::path free = first_free_path(path, partial_suffix, registry.names);
    if (is_taken(free, partial_suffix, registry.names)) return {std::move(free), nullptr};
    registry.names.insert(free);
    return {free, std::make_shared<Reservation>(free)};
}

}  // namespace quor::invoke
