#pragma once

// Shows a file selected in its folder: the desktop's file manager through
// org.freedesktop.FileManager1 ShowItems on the session bus, or, where none answers, the folder
// opened with its default handler.
//
// Threading: main thread; it never waits there: `done` runs later on the main thread.

#include "util/result.hpp"

#include <filesystem>
#include <functional>

namespace quor::platform::gtk {

void reveal_in_file_manager(const std::filesystem::path& file,
                            std::function<void(Result<void>)> done);

}  // namespace quor::platform::gtk
