/*
 * Checks the renderer-crash hooks using a fake web view and a fake runtime clock. A render-process
 * exit triggers a reload only while a shared limiter allows it, and other failure kinds do
 * nothing. If hook set-up fails, the error is reported on standard error. The limiter keeps one
 * history per thread, so the crash tests run their bodies through on_fresh_thread.
 */
#include "app/window/webview_hooks.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/webview.hpp"
#include "shell/fake/runtime.hpp"

namespace quor {
namespace {

using namespace std::chrono_literals;
using platform::ProcessFailedKind;

// Each test runs the limiter on a thread of its own, so it starts with an empty history.
template <class F>
void on_fresh_thread(F body) {
    // Joining straight away keeps the whole body's run inside the test that started it.
    std::thread(body).join();
}

TEST(CrashReload, AtMostTwoReloadsInAnySixtySecondsAcrossWindows) {
    on_fresh_thread([] {
        shell::fake::Runtime runtime;
        platform::fake::WebView first, second;
        // Both views share the one limiter, so crashes in either window draw on the same two
        // reloads.
        watch_renderer_crash(first, runtime);
        watch_renderer_crash(second, runtime);
        first.raise_process_failed(ProcessFailedKind::render_process_exited);
        runtime.advance(10s);
        second.raise_process_failed(ProcessFailedKind::render_process_exited);
        runtime.advance(10s);
        // At 20 s both earlier reloads (0 s and 10 s) are still inside the minute, so the limit of
        // two is already reached.
        first.raise_process_failed(ProcessFailedKind::render_process_exited);   // refused
        second.raise_process_failed(ProcessFailedKind::render_process_exited);  // refused
        EXPECT_EQ(first.actions(), std::vector<std::string>{"reload"});
        EXPECT_EQ(second.actions(), std::vector<std::string>{"reload"});
        runtime.advance(40s);  // 60 s after the first reload
        // The first reload is now 60 whole seconds old and no longer counts, which leaves one
        // recent reload, so this crash reloads.
        first.raise_process_failed(ProcessFailedKind::render_process_exited);
        EXPECT_EQ(first.actions(), (std::vector<std::string>{"reload", "reload"}));
    });
}

TEST(CrashReload, OtherFailuresNeitherReloadNorUseTheAllowance) {
    on_fresh_thread([] {
        shell::fake::Runtime runtime;
        platform::fake::WebView webview;
        watch_renderer_crash(webview, runtime);
        for (auto kind : {ProcessFailedKind::browser_process_exited,
                          ProcessFailedKind::render_process_unresponsive,
                          ProcessFailedKind::frame_render_process_exited}) {
            webview.raise_process_failed(kind);
        }
        EXPECT_TRUE(webview.actions().empty());
        // Two fresh allowances show that none of the three failures was recorded. The third call,
        // 59.999 s on, is still inside the minute and is refused.
        EXPECT_TRUE(allow_crash_reload(runtime.now()));
        EXPECT_TRUE(allow_crash_reload(runtime.now()));
        EXPECT_FALSE(allow_crash_reload(runtime.now() + 59999ms));
    });
}

TEST(WebViewCallbacks, FailuresAreLogged) {
    platform::fake::WebView webview;
    webview.fail(platform::fake::WebView::Operation::set_password_autosave_enabled, "no manager");
    webview.fail(platform::fake::WebView::Operation::add_process_failed, "no events");
    shell::fake::Runtime runtime;
    ::testing::internal::CaptureStderr();
    apply_password_autosave(webview, true);
    watch_renderer_crash(webview, runtime);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Quor] Failed to configure WebView2 password autosave: no manager\n"
              "[Quor] Failed to watch for a WebView2 renderer crash: no events\n");
}

}  // namespace
}  // namespace quor
