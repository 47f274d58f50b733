#include "util/log.hpp"

#include <cstdio>
#include <string>

namespace quor {

void write_log_line(std::string_view text) {
    // One write per line, so lines from several threads never interleave.
    std::string line = "[Quor] ";
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quor
