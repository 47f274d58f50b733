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

namespace quor::invoke {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_not_absolute = "Download directory must be an absolute path or ~/path";
constexpr std::string_view k_not_under_home =
    "Download directory after ~/ must be relative to the home directory";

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

// Taken: anything under the name, a link whatever it points at (a dangling link would let the
// file be written wherever it points), or a name reserved by another download.
bool is_taken(const fs::path& candidate, const std::set<fs::path>& reserved) {
    std::error_code error;
    // A failing test counts as free: the create-new step still refuses anything there.
    return fs::exists(fs::symlink_status(candidate, error)) || reserved.contains(candidate);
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
        auto downloads = folders.downloads();
        if (!downloads) return unexpected(downloads.error());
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
    return std::string(chosen);
}

namespace {

fs::path first_free_path(const fs::path& path, const std::set<fs::path>& reserved) {
    fs::path candidate = path;
    for (;;) {
        if (!is_taken(candidate, reserved)) return candidate;

        auto [stem, extension] = split_file_name(candidate.filename().string());
        std::string new_stem;
        const auto hyphen = stem.rfind('-');
        const auto counter = hyphen == std::string::npos
                                 ? std::nullopt
                                 : trailing_counter(std::string_view(stem).substr(hyphen + 1));
        if (counter) {
            if (*counter == std::numeric_limits<std::uint32_t>::max()) return path;
            new_stem = fmt::format("{}-{}", stem.substr(0, hyphen), *counter + 1);
        } else {
            new_stem = stem + "-1";
        }
        const std::string name = extension ? fmt::format("{}.{}", new_stem, *extension) : new_stem;
        candidate = candidate.parent_path() / name;
    }
}

}  // namespace

fs::path free_download_path(const fs::path& path) {
    auto& registry = reservations();
    std::lock_guard lock(registry.mutex);
    return first_free_path(path, registry.names);
}

ReservedDownloadPath reserve_free_download_path(const fs::path& path) {
    auto& registry = reservations();
    std::lock_guard lock(registry.mutex);
    fs::path free = first_free_path(path, registry.names);
    if (is_taken(free, registry.names)) return {std::move(free), nullptr};
    registry.names.insert(free);
    return {free, std::make_shared<Reservation>(free)};
}

}  // namespace quor::invoke
