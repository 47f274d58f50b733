/*
 * Drives download_file end to end against a local TestHttpServer and checks, for each case, the
 * returned error, the files left in the download folder, the toast scripts the window evaluated
 * and how many requests reached the server. The parameterised DownloadOutcome suite covers status
 * codes, redirects and URL checks through one shared route table. The TEST_F cases cover the
 * folder setting, names that cannot be used as given, symlinks, concurrent downloads of one name,
 * cookie and referrer headers, and a disk that fills up. Each case builds on DownloadTest, so it
 * starts with a fresh temporary home and an empty LastDownload.
 */
#include "app/invoke/download/download_file.hpp"
#include "unit/download/download_fixture.hpp"
#include "unit/download/test_http_server.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

namespace quor::invoke {
namespace {

using quor::testing::DownloadTest;
using quor::testing::folder_entries;
using quor::testing::read_file;
using quor::testing::TestHttpServer;
using quor::testing::TestRequest;
using quor::testing::TestResponse;

// Toast scripts are compared verbatim with window->evaluated_scripts(); every download in this
// file evaluates kStarted first, which is why the parameterised test puts it in front of each
// expected list.
const std::string kStarted = R"(quorToast("Start downloading~");)";
const std::string kSaved =
    R"(quorToast("Download successful, click to show in folder~", "reveal_download");)";
// kFailed follows network, HTTP and client failures, and kCannotSave follows a folder or file that
// cannot be made or written; a broken body and a relative URL get neither.
const std::string kFailed = R"(quorToast("Download failed~");)";
const std::string kCannotSave = R"(quorToast("Cannot save to the download directory~");)";

// Builds a shell::Cookie with only name and value set, in the form window->set_cookies takes.
shell::Cookie cookie(std::string name, std::string value) {
    shell::Cookie made;
    made.name = std::move(name);
    made.value = std::move(value);
    return made;
}

// Fields in order are code, reason phrase, header list and body; status leaves the body empty and
// redirect sets only the Location header.
TestResponse ok(std::string body) {
    return TestResponse{200, "OK", {}, std::move(body)};
}
TestResponse status(int code, std::string reason) {
    return TestResponse{code, std::move(reason), {}, {}};
}
TestResponse redirect(int code, std::string location) {
    return TestResponse{code, "Redirect", {{"Location", std::move(location)}}, {}};
}

// The routes every outcome below is made from.
TestResponse route(const TestRequest& request) {
    const std::string& target = request.target;
    // Each target below gives one outcome, and the request count of a case follows from how many
    // of these routes it passes through.
    if (target == "/file") return ok("file body");
    if (target == "/empty") return status(204, "No Content");
    if (target == "/found-nowhere") return status(302, "Found");
    if (target == "/not-modified") return status(304, "Not Modified");
    if (target == "/missing") return status(404, "Not Found");
    if (target == "/odd-status") return status(599, "Odd");
    // The trailing fields leave the generated size at zero and make this 200000-byte body break
    // off mid-transfer, which the HTTP client reports as a failed body.
    if (target == "/broken") return TestResponse{200, "OK", {}, std::string(200000, 'b'), 0, true};
    // From /dir/relative, "../file" resolves to /file, so this case makes two requests.
    if (target == "/dir/relative") return redirect(302, "../file");
    if (target == "/to-ftp") return redirect(301, "ftp://127.0.0.1/file");
    // The Location holds bytes above 0x7F, which the download refuses as an invalid redirect.
    if (target == "/bad-location") return redirect(307, "/caf\xc3\xa9");
    if (target.starts_with("/chain/")) {
        // /chain/<n> redirects n more times before it reaches the file.
        const int left = std::stoi(target.substr(7));
        // Worked trace: /chain/2 goes to /chain/1, then /chain/0, which answers 200, so a start of
        // n costs n redirects plus one final request.
        return left == 0 ? ok("end of chain") : redirect(308, "/chain/" + std::to_string(left - 1));
    }
    // Any target not listed gets a 500, so a case that names a wrong target fails with that status
    // text.
    return status(500, "Internal Server Error");
}

// One row of the outcome table; rows give only the fields that differ from the defaults below.
struct OutcomeCase {
    std::string name;
    std::string target;  // a path on the test server, or any other text as the URL
    std::string error;   // empty: success; a text ending in "*" is a prefix
    // Scripts expected after kStarted, in order; empty means nothing follows the start toast.
    std::vector<std::string> toasts_after_start;
    std::string saved_content = {};  // what download.bin holds on success
    // Requests this server must have seen; 0 for URLs that never reach it, such as ftp, a relative
    // URL or port 1.
    std::size_t requests = 1;
};

class DownloadOutcome : public DownloadTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(DownloadOutcome, ends_with_its_error_toasts_and_files) {
    TestHttpServer server(route);
    const auto& c = GetParam();
    // A path gets the server's base URL; any other text is passed on untouched so URL parsing and
    // scheme checks can be exercised.
    const std::string url = c.target.starts_with('/') ? server.url(c.target) : c.target;

    // The params are the URL and the proposed file name; window and app come from DownloadTest.
    const auto result = download_file(*window, *app, {url, "download.bin"});

    if (c.error.empty()) {
        ASSERT_TRUE(result) << result.error();
        // The folder is not created beforehand, yet the file must be there with the expected
        // bytes.
        EXPECT_EQ(read_file(download_folder() / "download.bin"), c.saved_content);
        EXPECT_EQ(last_download->path(), download_folder() / "download.bin");
    } else {
        ASSERT_FALSE(result);
        // A trailing '*' makes the expected error a prefix, and the size check then demands text
        // after it, so "Invalid download redirect: " with no reason fails; "*" alone accepts any
        // non-empty error.
        if (c.error.ends_with('*')) {
            EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 1)))
                << result.error();
            EXPECT_GT(result.error().size(), c.error.size()) << "the reason is missing";
        } else {
            EXPECT_EQ(result.error(), c.error);
        }
        // A failed download leaves nothing in the folder, not even a partial file, and
        // LastDownload stays unset.
        EXPECT_EQ(folder_entries(download_folder()), std::set<std::string>{}) << "left a file";
        EXPECT_FALSE(last_download->path());
    }
    std::vector<std::string> expected_toasts{kStarted};
    expected_toasts.insert(expected_toasts.end(), c.toasts_after_start.begin(),
                           c.toasts_after_start.end());
    EXPECT_EQ(window->evaluated_scripts(), expected_toasts);
    // Counts requests on this server only, so every hop of a redirect chain counts.
    EXPECT_EQ(server.requests().size(), c.requests);
}

// Worked counts: "/chain/10" follows ten 308s and saves the eleventh response, 11 requests;
// "/chain/11" also makes 11 requests, but its eleventh reply is one more redirect, which is
// refused with the 10-redirect error.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DownloadOutcome,
    ::testing::Values(
        OutcomeCase{"saves_the_body", "/file", "", {kSaved}, "file body"},
        OutcomeCase{"saves_an_empty_file_for_204", "/empty", "", {kSaved}, ""},
        OutcomeCase{"follows_ten_redirects", "/chain/10", "", {kSaved}, "end of chain", 11},
        OutcomeCase{"refuses_an_eleventh_redirect",
                    "/chain/11",
                    "Download exceeded 10 redirects",
                    {kFailed},
                    "",
                    11},
        OutcomeCase{"resolves_a_relative_location", "/dir/relative", "", {kSaved}, "file body", 2},
        OutcomeCase{
            "refuses_a_redirect_to_ftp", "/to-ftp", "Downloads require an HTTP(S) URL", {kFailed}},
        OutcomeCase{"refuses_a_location_beyond_ascii",
                    "/bad-location",
                    "Invalid download redirect: *",
                    {kFailed}},
        OutcomeCase{"reports_302_without_location",
                    "/found-nowhere",
                    "Download failed with HTTP status 302 Found",
                    {kFailed}},
        OutcomeCase{"reports_304",
                    "/not-modified",
                    "Download failed with HTTP status 304 Not Modified",
                    {kFailed}},
        OutcomeCase{
            "reports_404", "/missing", "Download failed with HTTP status 404 Not Found", {kFailed}},
        OutcomeCase{"reports_a_code_without_a_phrase",
                    "/odd-status",
                    "Download failed with HTTP status 599 <unknown status code>",
                    {kFailed}},
        OutcomeCase{"removes_the_file_of_a_broken_body", "/broken", "Failed to get chunk: *", {}},
        OutcomeCase{"refuses_ftp",
                    "ftp://127.0.0.1/file",
                    "Downloads require an HTTP(S) URL",
                    {kFailed},
                    "",
                    0},
        OutcomeCase{"refuses_a_relative_url",
                    "relative/file",
                    "Invalid URL: URI is not absolute, and no base URI was provided",
                    {},
                    "",
                    0},
        OutcomeCase{
            "reports_a_refused_connection", "http://127.0.0.1:1/file", "*", {kFailed}, "", 0}),
    [](const auto& info) { return info.param.name; });

// A relative folder setting is refused before any request is sent, with the cannot-save toast
// rather than the failed one.
TEST_F(DownloadTest, refuses_a_folder_that_is_not_absolute_before_any_request) {
    TestHttpServer server(route);
    set_download_dir("Downloads");
    const auto result = download_file(*window, *app, {server.url("/file"), "a.txt"});
    EXPECT_EQ(result.error(), "Download directory must be an absolute path or ~/path");
    EXPECT_EQ(window->evaluated_scripts(), (std::vector<std::string>{kStarted, kCannotSave}));
    EXPECT_TRUE(server.requests().empty());
}

// download_file_with takes the client result directly, so a client that failed to build can be
// injected; its error text comes back unchanged, followed by kFailed.
TEST_F(DownloadTest, reports_a_client_that_cannot_be_built_with_the_failed_toast) {
    const Result<platform::HttpClient*> broken =
        unexpected("Failed to build download HTTP client: no TLS backend");
    const auto result = download_file_with(*window, *app, {"http://127.0.0.1/file", "a"}, broken);
    EXPECT_EQ(result.error(), "Failed to build download HTTP client: no TLS backend");
    EXPECT_EQ(window->evaluated_scripts(), (std::vector<std::string>{kStarted, kFailed}));
}

TEST_F(DownloadTest, reports_files_it_cannot_create) {
    TestHttpServer server(route);
    struct Case {
        std::string filename;
        std::string error;
    };
    std::filesystem::create_directories(download_folder());
    // The folder already holds a regular file and a symlink under the two proposed names; the
    // expected error shows no free alternative name is found for either.
    std::ofstream(download_folder() / "full-4294967295.bin") << "taken";
    std::filesystem::create_symlink(home.path() / "nowhere",
                                    download_folder() / "link-4294967295.bin");
    const std::vector<Case> cases = {
        {"full-4294967295.bin", "Failed to create file: no free download filename"},
        {"link-4294967295.bin", "Failed to create file: no free download filename"},
    };
    for (const auto& c : cases) {
        const auto before = window->evaluated_scripts().size();
        const auto result = download_file(*window, *app, {server.url("/file"), c.filename});
        EXPECT_EQ(result.error(), c.error);
        const auto scripts = window->evaluated_scripts();
        EXPECT_EQ(std::vector<std::string>(scripts.begin() + before, scripts.end()),
                  (std::vector<std::string>{kStarted, kCannotSave}));
    }
    // The existing file keeps its content and no other entry appears, so neither name was
    // overwritten or replaced.
    EXPECT_EQ(read_file(download_folder() / "full-4294967295.bin"), "taken");
    EXPECT_EQ(folder_entries(download_folder()),
              (std::set<std::string>{"full-4294967295.bin", "link-4294967295.bin"}));
    // The link's target must still not exist, so the download never wrote through the link.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "nowhere"));
}

TEST_F(DownloadTest, saves_names_that_terminals_or_the_file_system_refuse_under_a_safe_name) {
    TestHttpServer server(route);
    // Worked lengths: a 304-character name becomes 251 'n's plus ".txt", 255 characters in all,
    // with the extension kept; each of the two control characters becomes '_'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(300, 'n') + ".txt", std::string(251, 'n') + ".txt"},
        {"\x1b[31mred\n.txt", "_[31mred_.txt"},
    };
    for (const auto& [proposed, saved] : cases) {
        const auto result = download_file(*window, *app, {server.url("/file"), proposed});
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(std::filesystem::is_regular_file(download_folder() / saved)) << saved;
    }
    // Each case saved exactly one file and nothing else was created.
    EXPECT_EQ(folder_entries(download_folder()).size(), cases.size());
}

TEST_F(DownloadTest, saves_beside_a_dangling_link_rather_than_through_it) {
    TestHttpServer server(route);
    std::filesystem::create_directories(download_folder());
    // report.pdf is a link to a file that does not exist, so the name counts as taken and the save
    // goes to report-1.pdf.
    std::filesystem::create_symlink(home.path() / "outside.pdf", download_folder() / "report.pdf");

    ASSERT_TRUE(download_file(*window, *app, {server.url("/file"), "report.pdf"}));
    EXPECT_EQ(read_file(download_folder() / "report-1.pdf"), "file body");
    // The link's target was never created, so nothing was written through the link.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "outside.pdf"));
}

TEST_F(DownloadTest, saves_under_a_free_name_and_remembers_the_last_success) {
    TestHttpServer server(route);
    std::filesystem::create_directories(download_folder());
    std::ofstream(download_folder() / "report.pdf") << "older";

    // Only the last part of "in/sub/report.pdf" is used, and since report.pdf holds an older file
    // the save goes to report-1.pdf.
    ASSERT_TRUE(download_file(*window, *app, {server.url("/file"), "in/sub/report.pdf"}));
    EXPECT_EQ(last_download->path(), download_folder() / "report-1.pdf");
    // A 204 still counts as a success and claims the next free name, report-2.pdf, with an empty
    // file.
    ASSERT_TRUE(download_file(*window, *app, {server.url("/empty"), "report.pdf"}));
    EXPECT_EQ(last_download->path(), download_folder() / "report-2.pdf");
    // A failed download leaves LastDownload on the previous success.
    EXPECT_FALSE(download_file(*window, *app, {server.url("/missing"), "report.pdf"}));
    EXPECT_EQ(last_download->path(), download_folder() / "report-2.pdf");

    EXPECT_EQ(read_file(download_folder() / "report.pdf"), "older");
    EXPECT_EQ(read_file(download_folder() / "report-1.pdf"), "file body");
    EXPECT_EQ(folder_entries(download_folder()),
              (std::set<std::string>{"report.pdf", "report-1.pdf", "report-2.pdf"}));
}

TEST_F(DownloadTest, never_lets_two_downloads_of_one_name_share_a_file) {
    TestHttpServer server([](const TestRequest& request) {
        // Each download gets its own body, so a shared file would show mixed or lost content.
        return ok(std::string(256 * 1024, request.target.back()));
    });
    // Eight threads fetch /a through /h at once under the same proposed name, and each body
    // repeats its target's last letter 256 KiB times.
    constexpr int k_downloads = 8;
    std::vector<std::thread> downloads;
    std::vector<Result<void>> results(k_downloads);
    for (int i = 0; i < k_downloads; ++i) {
        downloads.emplace_back([&, i] {
            results[i] = download_file(
                *window, *app, {server.url("/" + std::string(1, char('a' + i))), "same.bin"});
        });
    }
    for (auto& download : downloads) download.join();

    std::set<char> contents;
    for (const auto& result : results) EXPECT_TRUE(result) << result.error();
    // Each file must hold one letter throughout at full length, and the letters must add up to
    // eight, so no two downloads shared a file and none lost content.
    for (const auto& name : folder_entries(download_folder())) {
        const auto content = read_file(download_folder() / name);
        ASSERT_EQ(content, std::string(content.size(), content.front())) << name << " is mixed";
        ASSERT_EQ(content.size(), 256u * 1024) << name;
        contents.insert(content.front());
    }
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(k_downloads));
    EXPECT_EQ(folder_entries(download_folder()).size(), static_cast<std::size_t>(k_downloads));
}

TEST_F(DownloadTest, sends_the_cookies_of_each_url_and_a_referrer_that_shrinks_across_origins) {
    TestHttpServer other([](const TestRequest&) { return ok("from the other origin"); });
    // /start redirects to /next on the same origin, and /next redirects to the other server, so
    // site sees two requests and other sees one.
    TestHttpServer site([&](const TestRequest& request) {
        if (request.target == "/start") return redirect(302, "/next");
        return redirect(302, other.url("/final"));
    });
    window->set_current_url(site.url("/app"));
    // Cookies are looked up per request URL: /start sends a and b, /next sends only step, and the
    // other origin has none set.
    window->set_cookies(site.url("/start"), {cookie("a", "1"), cookie("b", "2")});
    window->set_cookies(site.url("/next"), {cookie("step", "two")});

    DownloadFileParams params{site.url("/start"), "x.bin"};
    // Worked referrer: the fragment "#part" is dropped, giving "/app/page?q=1" on same-origin
    // hops, while the cross-origin hop gets only the site's origin followed by "/".
    params.page_url = site.url("/app/page?q=1#part");
    params.user_agent = "Quor Test/1.0";
    ASSERT_TRUE(download_file(*window, *app, params));

    const auto first = site.requests();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].header("Cookie"), "a=1; b=2");
    EXPECT_EQ(first[0].header("Referer"), site.url("/app/page?q=1"));
    EXPECT_EQ(first[0].header("User-Agent"), "Quor Test/1.0");
    EXPECT_EQ(first[1].header("Cookie"), "step=two");
    EXPECT_EQ(first[1].header("Referer"), site.url("/app/page?q=1"));
    const auto last = other.requests();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(last[0].header("Referer"), site.url("/"));
    // The window is asked for cookies once per hop, in request order.
    EXPECT_EQ(
        window->cookie_queries(),
        (std::vector<std::string>{site.url("/start"), site.url("/next"), other.url("/final")}));
}

TEST_F(DownloadTest, sends_no_referrer_for_a_page_url_of_another_origin) {
    TestHttpServer site([](const TestRequest&) { return ok("x"); });
    // The page URL shares the download's origin but not the window's current URL, and that
    // mismatch is enough to send no Referer header.
    window->set_current_url("http://elsewhere.test/app");
    DownloadFileParams params{site.url("/file"), "x.bin"};
    params.page_url = site.url("/app");
    ASSERT_TRUE(download_file(*window, *app, params));
    EXPECT_EQ(site.requests().at(0).header("Referer"), std::nullopt);
}

// A disk that fills up, made with a file-size limit in a child process (the limit and the
// ignored SIGXFSZ stay there).
TEST_F(DownloadTest, removes_the_partial_file_when_writing_fails) {
    // The fifth field asks the server for a generated body of 4 MiB, four times the file-size
    // limit set in the child.
    TestHttpServer server([](const TestRequest&) {
        return TestResponse{200, "OK", {}, {}, 4 * 1024 * 1024};
    });
    const std::string url = server.url("/large");
    std::filesystem::create_directories(download_folder());

    // fork gives the child its own copy of the fixture, so the limit and the ignored signal affect
    // only that process and the parent stays able to inspect the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG, "File too large", instead
        // of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 1 MiB.
        const rlimit limit{1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto client = platform::make_http_client();
        // The child reports through distinct exit codes, since gtest assertions made there would
        // not reach the parent; _exit also skips the destructors of the copied state.
        if (!client) ::_exit(10);
        const auto result = download_file_with(*window, *app, {url, "large.bin"}, client->get());
        if (result) ::_exit(11);
        if (result.error() != "Failed to write chunk: File too large") ::_exit(12);
        const auto scripts = window->evaluated_scripts();
        if (scripts != std::vector<std::string>{kStarted, kCannotSave}) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no client, 11: succeeded, 12: other error, 13: toasts";
    // After the child has exited, the partial file must be gone from the folder.
    EXPECT_EQ(folder_entries(download_folder()), std::set<std::string>{});
}

}  // namespace
}  // namespace quor::invoke
