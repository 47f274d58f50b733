/*
 * Checks how the main window's address ("quor") is saved on exit and restored on start.
 * save_last_url writes the current address only when it belongs to a configured origin and the
 * view shows a page, not a file of the site; otherwise the older address stays. remember_last_url
 * records the last page seen during the run, so save can fall back to it. restored_last_url
 * accepts only a single http or https address of a configured origin, with at most blanks around
 * it. should_restore_last_url decides whether a window asks for this at all.
 */
#include "app/window/last_url.hpp"

#include <gtest/gtest.h>

#include "unit/window/window_fixture.hpp"

namespace quor {
namespace {

using testing_support::WindowFixture;

class SaveLastUrl : public WindowFixture,
                    public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(SaveLastUrl, WritesOnlyPagesOfTheConfiguredOriginsInTheMainWindow) {
    const auto& [url, saved] = GetParam();
    write_last_url_file("https://example.com/old");
    // Multi-window state must be managed before the main window is saved.
    manage_multi_window_state();
    shell::WindowOptions options;
    options.label = "quor";
    ASSERT_TRUE(app().create_window(options));
    app().window("quor")->set_current_url(url);
    ::testing::internal::CaptureStderr();
    save_last_url(app());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // An address that is refused leaves the previous file untouched rather than clearing it.
    EXPECT_EQ(last_url_file(), saved ? url : "https://example.com/old");
}

// Only the first address matches a configured origin; a different port, scheme or host, about:,
// the app's own scheme and ftp are all refused.
INSTANTIATE_TEST_SUITE_P(Cases, SaveLastUrl,
                         ::testing::Values(std::pair{"https://example.com/a?b=c#d", true},
                                           // Where the page scripts may not call the commands.
                                           std::pair{"https://example.com:8443/x", false},
                                           std::pair{"http://example.com/x", false},
                                           std::pair{"https://accounts.example.org/", false},
                                           std::pair{"about:blank", false},
                                           std::pair{"quor://localhost/index.html", false},
                                           std::pair{"ftp://example.com/", false}));

TEST_F(SaveLastUrl, KeepsTheLastPageWhileTheWindowShowsAFileOfTheSite) {
    write_last_url_file("https://example.com/chat");
    manage_multi_window_state();
    shell::WindowOptions options;
    options.label = "quor";
    ASSERT_TRUE(app().create_window(options));
    auto window = app().window("quor");
    // The cases run in order on one window, so each sees the file as the previous case left it:
    // the two file types keep the chat page, and application/xhtml+xml counts as a page and is
    // saved.
    for (const auto& [type, saved] : std::vector<std::pair<std::string, bool>>{
             {"image/png", false}, {"text/plain", false}, {"application/xhtml+xml", true}}) {
        window->webview().set_document_mime_type(type);
        window->set_current_url("https://example.com/uploads/file");
        save_last_url(app());
        EXPECT_EQ(last_url_file(),
                  saved ? "https://example.com/uploads/file" : "https://example.com/chat")
            << type;
    }
}

TEST_F(SaveLastUrl, SavesTheLastPageOfThisRunWhenAFileIsShownAtTheEnd) {
    write_last_url_file("https://example.com/older");
    manage_multi_window_state();
    shell::WindowOptions options;
    options.label = "quor";
    ASSERT_TRUE(app().create_window(options));
    auto window = app().window("quor");
    window->set_current_url("https://example.com/chat/7");
    // Records chat/7 while a page is shown; the second call finds a text/plain file and keeps that
    // record.
    remember_last_url(app());
    window->webview().set_document_mime_type("text/plain");
    window->set_current_url("https://example.com/uploads/notes.txt");
    remember_last_url(app());
    // The shown file is not saved; the page remembered earlier replaces the older address.
    save_last_url(app());
    EXPECT_EQ(last_url_file(), "https://example.com/chat/7");
}

TEST_F(SaveLastUrl, CreatesTheMissingFolderAndDoesNothingWithoutMainWindow) {
    manage_multi_window_state();
    // Without a main window nothing is written and the app data folder is not even created.
    save_last_url(app());
    EXPECT_FALSE(std::filesystem::exists(app_data_folder()));

    shell::WindowOptions options;
    options.label = "quor";
    ASSERT_TRUE(app().create_window(options));
    app().window("quor")->set_current_url("https://example.com/");
    save_last_url(app());
    EXPECT_EQ(last_url_file(), "https://example.com/");
}

TEST_F(SaveLastUrl, FailuresAreLoggedOnce) {
    shell::WindowOptions options;
    options.label = "quor";
    ASSERT_TRUE(app().create_window(options));
    // The fake window fails when its address is asked for, which save must report on exactly one
    // log line.
    app().window("quor")->fail(shell::fake::Window::Operation::url, "web view gone");
    ::testing::internal::CaptureStderr();
    save_last_url(app());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Could not save the last URL: web view gone\n");
}

// The file's text and the address opened, if any.
struct StoredAddress {
    const char* text;
    const char* restored;
};

class RestoredLastUrl : public WindowFixture,
                        public ::testing::WithParamInterface<StoredAddress> {};

TEST_P(RestoredLastUrl, OpensOnlyOneSerializedHttpAddressWithBlanksAroundItAtMost) {
    const auto& [text, restored] = GetParam();
    write_last_url_file(text);
    ::testing::internal::CaptureStderr();
    QuorConfig config;
    config.windows.push_back(testing_support::web_window());
    config.windows.push_back(testing_support::web_window("http://127.0.0.1:8080/start"));
    const auto url = restored_last_url(app(), config);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // ASSERT guards the dereference below: a refused text must give nullopt, never an empty Url.
    ASSERT_EQ(url.has_value(), restored != nullptr) << text;
    if (restored) {
        EXPECT_EQ(url->to_string(), restored);
    }
}

// Surrounding blanks and a single trailing line break are trimmed; a second line, inner space, tab
// or control character, a non-http scheme, an empty text or an untrusted origin restores nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredLastUrl,
    ::testing::Values(StoredAddress{"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
                      StoredAddress{"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
                      // A file edited by hand.
                      StoredAddress{"https://example.com/a\n", "https://example.com/a"},
                      StoredAddress{"  https://example.com/a \r\n\t", "https://example.com/a"},
                      StoredAddress{"https://example.com/a\r\nhttps://example.com/b", nullptr},
                      StoredAddress{"https://example.com/a\r\nhttps://example.com/b\n", nullptr},
                      StoredAddress{"https://example.com/a b", nullptr},
                      StoredAddress{"https://example.com/\ta", nullptr},
                      StoredAddress{"https://example.com/\x7f", nullptr},
                      StoredAddress{" \n ", nullptr},
                      StoredAddress{"javascript:location.href='https://example.com/'", nullptr},
                      StoredAddress{"file:///etc/passwd", nullptr}, StoredAddress{"", nullptr},
                      // An origin the configuration does not trust with the commands.
                      StoredAddress{"https://example.com:8443/a", nullptr},
                      StoredAddress{"http://127.0.0.1:8081/x", nullptr},
                      StoredAddress{"https://other.example/", nullptr}));

// Restoring needs a web window that is not incognito and has restore_last_url set; a window whose
// url_type is "local" never restores.
TEST(ShouldRestoreLastUrl, OnlyForAWebWindowOutsidePrivateBrowsingThatAsks) {
    WindowConfig window = testing_support::web_window();
    EXPECT_TRUE(should_restore_last_url(window));
    window.incognito = true;
    EXPECT_FALSE(should_restore_last_url(window));
    window = testing_support::web_window();
    window.restore_last_url = false;
    EXPECT_FALSE(should_restore_last_url(window));
    window = testing_support::web_window();
    window.url_type = "local";
    EXPECT_FALSE(should_restore_last_url(window));
}

}  // namespace
}  // namespace quor
