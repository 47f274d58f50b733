// A page-proposed file name made safe, then a free place for it found in a temporary folder
// that already holds the name: the result stays inside the folder and names nothing that exists.
#include "app/invoke/download/destination.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
    static const fs::path path = [] {
        auto base = fs::temp_directory_path() / ("quor-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(base);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder(), ignored);
        });
        return base;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view proposed(reinterpret_cast<const char*>(data), size);
    const auto name = quor::invoke::sanitize_download_filename(proposed);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string::npos) {
        std::abort();
    }
    const auto taken = folder() / name;
    if (taken.parent_path() != folder()) std::abort();

    // Longer names than the file system allows cannot be taken; the search must still end.
    { std::ofstream(taken).put('x'); }
    const auto chosen = quor::invoke::free_download_path(taken);
    if (chosen.parent_path() != folder()) std::abort();
    std::error_code error;
    // At the counter's limit the taken path itself comes back, as documented.
    if (fs::exists(taken, error) && chosen == taken &&
        name.find("4294967295") == std::string::npos) {
        std::abort();
    }
    fs::remove(taken, error);
    return 0;
}
