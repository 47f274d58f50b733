#pragma once

// Where downloads land: the download folder from the `download_dir` setting, one safe file name
// from whatever a page or the web view proposes, and the first free name in the folder.

#include "util/result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quor::shell {
class App;
}

namespace quor::invoke {

// The download folder of the running application: the `download_dir` of the configuration held
// in the state store, resolved with the shell's Downloads and home folders.
Result<std::filesystem::path> resolve_download_dir(shell::App& app);

// The two folders a setting can be relative to, asked for only when the setting needs them.
struct UserFolders {
    std::function<Result<std::filesystem::path>()> downloads;
    std::function<Result<std::filesystem::path>()> home;
};

// The folder named by `setting`, created with its missing parents. Empty: the user's Downloads
// folder; "~" or "~/rest": the home folder (joined with rest); anything else an absolute path.
Result<std::filesystem::path> resolve_download_dir_from(std::string_view setting,
                                                        const UserFolders& folders);

// One file name, never empty: the last non-blank piece of `proposed` split on "/" and "\",
// trimmed, after every Unicode format control is removed, with each control character replaced
// by "_"; "download" when there is none or it is ".", ".." or holds ":" or a NUL.
std::string sanitize_download_filename(std::string_view proposed);

// The first candidate from `path` on whose place nothing exists (a dangling link counts as
// something) and that no running download holds reserved, counting a "-N" suffix of the stem up
// (report.pdf -> report-1.pdf -> report-2.pdf). A name too long for the folder's file system
// loses the end of its stem, never its extension or counter. With `partial_suffix` (the web
// view's ".wkdownload", written beside the file until it is complete) that name must be free
// too and fit as well. At the counter's limit it gives back `path` itself (shortened), which
// then exists: callers must create with create-new semantics.
std::filesystem::path free_download_path(const std::filesystem::path& path,
                                         std::string_view partial_suffix = {});

// A download that is handed a name but creates its file later (the web view writes it itself)
// holds the name reserved in the meantime, so downloads that start together never share one.
// Dropping the last copy of `reservation` frees the name; once the file exists the name is taken
// anyway. `reservation` is empty when no free name was found: `path` is then taken.
struct ReservedDownloadPath {
    std::filesystem::path path;
    std::shared_ptr<void> reservation;
};
// free_download_path for `path`, with the name it finds reserved in the same step. Any thread.
ReservedDownloadPath reserve_free_download_path(const std::filesystem::path& path,
                                                std::string_view partial_suffix = {});

}  // namespace quor::invoke
