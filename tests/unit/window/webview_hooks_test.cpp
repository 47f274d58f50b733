/*
 * Drives the renderer-crash hooks through a fake app with two windows. It covers the reload limit
 * over time, the stopped page shown when a crash is not reloaded, and that page's HTML in each
 * text language. It also covers allow_crash_reload's rules for age and earlier instants, and
 * password autosave. The RendererCrash fixture clears RECENT_RECOVERIES before hooking both
 * windows, so each test starts with no recorded reloads.
 */
#include "app/window/webview_hooks.hpp"
#include "platform/fake/webview.hpp"
#include "platform/stopped_page_texts.hpp"
#include "shell/fake/app.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quor {
namespace {

using namespace std::chrono_literals;
using Kind = platform::ProcessFailedKind;
using WebViewOperation = platform::fake::WebView::Operation;

// Counts only the reload actions, since the fake's action list also holds navigations and error
// pages.
std::size_t reloads(platform::fake::WebView& webview) {
    return std::count(webview.actions().begin(), webview.actions().end(), "reload");
}

class RendererCrash : public ::testing::Test {
  protected:
    RendererCrash() {
        RECENT_RECOVERIES.clear();  // one list per thread, shared by every test on it
        // Hooking a window records nothing, so the main window still gets both of its reloads.
        for (const std::string label : {"quor", "quor-1"}) {
            shell::WindowOptions options;
            options.label = label;
            (void)app->create_window(options);
            EXPECT_TRUE(app->window(label)->with_webview([this](platform::WebView& webview) {
                watch_renderer_crash(webview, app->runtime());
            }));
        }
    }
    platform::fake::WebView& webview(const std::string& label) {
        return app->window(label)->webview();
    }
    void advance(std::chrono::milliseconds by) { app->fake_runtime().advance(by); }

    std::shared_ptr<shell::fake::App> app = shell::fake::App::make();
};

TEST_F(RendererCrash,
       reloads_twice_within_a_minute_and_again_once_the_first_reload_is_a_minute_old) {
    auto& main = webview("quor");
    main.raise_process_failed(Kind::render_process_exited);
    advance(10s);
    main.raise_process_failed(Kind::render_process_exited);
    advance(10s);
    // At 20 s the reloads from 0 s and 10 s are both recent, so this third crash is refused.
    main.raise_process_failed(Kind::render_process_exited);
    EXPECT_EQ(reloads(main), 2u);

    advance(39s);  // 59 s after the first reload: still counted
    main.raise_process_failed(Kind::render_process_exited);
    EXPECT_EQ(reloads(main), 2u);
    advance(1s);  // 60 s: the first reload no longer counts, the second (50 s old) does
    main.raise_process_failed(Kind::render_process_exited);
    EXPECT_EQ(reloads(main), 3u);
    // The reloads at 10 s and 60 s now fill the allowance again.
    main.raise_process_failed(Kind::render_process_exited);
    EXPECT_EQ(reloads(main), 3u);
}

TEST_F(RendererCrash, a_refused_crash_does_not_extend_the_span) {
    auto& main = webview("quor");
    main.raise_process_failed(Kind::render_process_exited);
    main.raise_process_failed(Kind::render_process_exited);
    advance(30s);
    main.raise_process_failed(Kind::render_process_exited);  // refused, not recorded
    advance(30s);
    // At 60 s both reloads from 0 s are a minute old, so this crash reloads.
    main.raise_process_failed(Kind::render_process_exited);
    EXPECT_EQ(reloads(main), 3u);
}

TEST_F(RendererCrash, shows_the_stopped_page_for_a_crash_that_is_not_reloaded) {
    auto& main = webview("quor");
    ASSERT_TRUE(main.navigate("https://app.test/inbox"));
    main.raise_process_failed(Kind::render_process_exited);
    main.raise_process_failed(Kind::render_process_exited);
    // The navigation plus two reloads make three actions.
    EXPECT_EQ(main.actions().size(), 3u);
    main.raise_process_failed(Kind::render_process_unresponsive);
    EXPECT_EQ(main.actions().size(), 3u) << "an unresponsive page may still come back";
    // A third exit within the minute is refused and replaced by the stopped page, which embeds the
    // quoted address of the page that was open.
    main.raise_process_failed(Kind::render_process_exited);
    ASSERT_EQ(main.actions().size(), 4u);
    EXPECT_TRUE(main.actions().back().starts_with("error_page <!DOCTYPE html>"));
    EXPECT_NE(main.actions().back().find(R"("https://app.test/inbox")"), std::string::npos);
}

TEST(StoppedPage, speaks_each_text_language_and_reloads_on_a_click_or_ctrl_r) {
    using platform::TextLanguage;
    for (const auto language : {TextLanguage::english, TextLanguage::simplified_chinese,
                                TextLanguage::traditional_chinese}) {
        const auto& texts = platform::stopped_page_texts(language);
        // The address carries </script>, so the test can see it is escaped and cannot close the
        // page's script element.
        const auto html = stopped_page_html(texts, "https://app.test/a?b#</script>");
        ASSERT_TRUE(html) << html.error();
        for (const char* text : {texts.title, texts.message, texts.reload}) {
            EXPECT_NE(html->find(text), std::string::npos) << text;
        }
        EXPECT_NE(html->find(std::string("lang=\"") + texts.language_tag + "\""),
                  std::string::npos);
        EXPECT_EQ(html->find("{{"), std::string::npos) << "every field filled";
        EXPECT_NE(html->find(R"(const address = "https://app.test/a?b#\u003c/script>";)"),
                  std::string::npos);
    }
    EXPECT_STREQ(platform::stopped_page_texts(TextLanguage::simplified_chinese).reload, "重新加载");
}

TEST(AllowCrashReload, counts_only_whole_seconds_of_age_and_instants_after_now_as_new) {
    RECENT_RECOVERIES.clear();
    // Starting an hour after the clock's epoch leaves room for the earlier instant tried below.
    const shell::Runtime::Clock::time_point start{1h};
    EXPECT_TRUE(allow_crash_reload(start));
    EXPECT_TRUE(allow_crash_reload(start + 1s));
    EXPECT_FALSE(allow_crash_reload(start + 59999ms)) << "59.999 s is 59 whole seconds";
    EXPECT_FALSE(allow_crash_reload(start - 5s)) << "an earlier instant counts the others as new";
    // The entry at start is now 60 whole seconds old, so it is dropped and a reload is allowed.
    // The list then holds start + 1 s and start + 60 s.
    EXPECT_TRUE(allow_crash_reload(start + 60s));
    EXPECT_EQ(RECENT_RECOVERIES.size(), 2u);
    // Cleared again because the list outlives this test on the thread.
    RECENT_RECOVERIES.clear();
}

TEST(PasswordAutosave, is_set_either_way_and_a_failure_is_logged) {
    for (const bool enabled : {true, false}) {
        platform::fake::WebView webview;
        // Autosave takes the given value, false included.
        apply_password_autosave(webview, enabled);
        EXPECT_EQ(webview.password_autosave(), enabled);
    }
    platform::fake::WebView refusing;
    refusing.fail(WebViewOperation::set_password_autosave_enabled, "no password manager");
    ::testing::internal::CaptureStderr();
    apply_password_autosave(refusing, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to configure WebView2 password autosave: no password manager\n");
}

}  // namespace
}  // namespace quor
