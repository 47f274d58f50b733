// download_file against `curl -o` of the same URL from a loopback server, in the same run.
//
//   build/bench/bench_download_throughput [size in MiB, default 1024]
//
// Prints the time of each, the ratio of throughputs (target: download_file at least 0.95 of
// curl's) and the peak memory of this process after a small and after the full download (target:
// no growth with the file size).

#include "app/invoke/download/download_file.hpp"
#include "app/invoke/download/last_download.hpp"
#include "app/window/multi_window_state.hpp"
#include "shell/fake/app.hpp"
#include "unit/download/test_http_server.hpp"

#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `curl -sS -o <file> <url>`; the wall time, or a negative number when it failed.
double time_curl(const std::string& url, const fs::path& file, long& curl_peak_kib) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("curl", "curl", "-sS", "-o", file.c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    curl_peak_kib = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::uint64_t bytes = mib * 1024 * 1024;

    quor::testing::TestHttpServer server([](const quor::testing::TestRequest& request) {
        quor::testing::TestResponse response;
        response.generated_bytes = std::stoull(request.target.substr(1));
        return response;
    });

    char pattern[] = "/tmp/quor-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    quor::shell::fake::AppOptions options;
    options.home = root;
    auto app = quor::shell::fake::App::make(std::move(options));
    auto state = std::make_shared<quor::MultiWindowState>();
    state->quor_config.download_dir = (root / "downloads").string();
    app->state().manage(state);
    app->state().manage(std::make_shared<quor::invoke::LastDownload>());
    quor::shell::WindowOptions window_options;
    window_options.label = "quor";
    auto window = app->create_window(window_options);
    if (!window) {
        fmt::print(stderr, "cannot create the window: {}\n", window.error());
        return 1;
    }

    // A small download first: the peak after it is the baseline the large one must not exceed
    // by more than a few buffers.
    const auto small =
        quor::invoke::download_file(**window, *app, {server.url("/16777216"), "small.bin"});
    const long baseline_kib = peak_rss_kib();
    if (!small) {
        fmt::print(stderr, "download_file failed: {}\n", small.error());
        return 1;
    }

    const std::string url = server.url("/" + std::to_string(bytes));
    const auto ours_start = Clock::now();
    const auto ours = quor::invoke::download_file(**window, *app, {url, "large.bin"});
    const double ours_seconds = seconds_since(ours_start);
    const long ours_peak_kib = peak_rss_kib();
    if (!ours) {
        fmt::print(stderr, "download_file failed: {}\n", ours.error());
        return 1;
    }
    const auto saved = fs::file_size(root / "downloads" / "large.bin");
    fs::remove(root / "downloads" / "large.bin");

    long curl_peak_kib = 0;
    const double curl_seconds = time_curl(url, root / "curl.bin", curl_peak_kib);
    fs::remove_all(root);
    if (curl_seconds < 0) {
        fmt::print(stderr, "curl failed\n");
        return 1;
    }

    const double ratio = curl_seconds / ours_seconds;
    fmt::print("body                     {} MiB (saved {} bytes)\n", mib, saved);
    fmt::print("download_file            {:.3f} s  {:.0f} MiB/s\n", ours_seconds,
               static_cast<double>(mib) / ours_seconds);
    fmt::print("curl -o                  {:.3f} s  {:.0f} MiB/s\n", curl_seconds,
               static_cast<double>(mib) / curl_seconds);
    fmt::print("throughput ratio         {:.3f} (download_file / curl; target >= 0.95)\n", ratio);
    fmt::print("peak RSS after 16 MiB    {} KiB\n", baseline_kib);
    fmt::print("peak RSS after {} MiB  {} KiB (growth {} KiB)\n", mib, ours_peak_kib,
               ours_peak_kib - baseline_kib);
    fmt::print("curl peak RSS            {} KiB\n", curl_peak_kib);
    return saved == bytes ? 0 : 1;
}
