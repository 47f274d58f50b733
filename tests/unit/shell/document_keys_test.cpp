/*
 * Checks three pure functions of the shell's document layer with table-driven cases. document_key
 * maps a key press and its modifier flags to an optional DocumentKey. page_scripts_run decides
 * from a MIME type and a policy header whether the page scripts may run. stepped_zoom turns a zoom
 * factor and a zoom key into the next factor. Each table row holds its inputs and its expected
 * result, and a failing row prints those inputs so it can be told apart from the others.
 */
#include "shell/document_keys.hpp"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

// One row of the key table: the press gives the key text and then its modifier flags, with any
// flag left out kept at its default, and an empty action means the press maps to nothing.
struct KeyCase {
    KeyPress press;
    std::optional<DocumentKey> action;
};

// Whether Shift or Alt spoils a shortcut depends on the key. Ctrl+Shift with 'R' or 'w' gives
// nothing, but Ctrl+Shift with '+' zooms in and '[' with every modifier still goes back. Letters
// are lower-cased before lookup, so 'W' acts like 'w'. The arrows need Alt alone, and F11 ignores
// modifiers entirely.
TEST(DocumentKeys, MapKeysByTheTablesOfThePageScripts) {
    using enum DocumentKey;
    const KeyCase cases[] = {
        {{"[", true}, back},
        {{"]", true}, forward},
        {{"r", true}, reload},
        {{"R", true, true}, std::nullopt},  // Caps Lock or Shift: no reload
        {{"+", true, true}, zoom_in},       // Ctrl+Shift+= on a US layout
        {{"=", true}, zoom_in},
        {{"-", true}, zoom_out},
        {{"0", true}, zoom_reset},
        {{"[", true, true, true}, back},  // Ctrl with anything else still counts here
        {{"W", true}, close_window},      // lower-cased
        {{"q", true}, quit},
        {{"l", true}, copy_address},
        {{"w", true, true}, std::nullopt},  // Ctrl alone only
        {{"q", true, false, true}, std::nullopt},
        {{"ArrowLeft", false, false, true}, back},
        {{"ArrowRight", false, false, true}, forward},
        {{"ArrowLeft", false, true, true}, std::nullopt},
        {{"ArrowLeft", true, false, true}, std::nullopt},
        {{"ArrowLeft"}, std::nullopt},
        {{"F11"}, fullscreen},
        {{"F11", true, true}, fullscreen},
        {{"r"}, std::nullopt},
        {{"w", false, false, true}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(document_key(c.press), c.action)
            << c.press.key << " ctrl=" << c.press.ctrl << " shift=" << c.press.shift
            << " alt=" << c.press.alt;
    }
}

// PDF is recognised in any letter case. The sandbox token is matched without case, but only as a
// whole word, so "sandboxed-thing" does not count. When a header joins several policies with
// commas, one sandbox lacking allow-scripts is enough to stop the scripts, even if another policy
// allows them. script-src alone never stops them.
TEST(DocumentKeys, PageScriptsRunUnlessAPdfOrASandboxWithoutScripts) {
    struct Case {
        const char* mime;
        const char* policy;
        bool run;
    };
    const Case cases[] = {
        {"text/html", "", true},
        {"text/plain", "", true},
        {"image/png", "default-src 'none'", true},
        {"application/pdf", "", false},
        {"Application/PDF", "", false},
        {"text/plain", "sandbox", false},
        {"text/html", "default-src 'self'; SANDBOX allow-forms", false},
        {"text/html", "sandbox allow-forms allow-scripts", true},
        {"text/html", "sandbox Allow-Scripts", true},
        {"text/html", "script-src 'none'", true},  // the page's own scripts only
        // Two policies in one header: each is enforced.
        {"text/html", "sandbox allow-scripts, sandbox allow-popups", false},
        {"text/html", "default-src *, img-src 'self'", true},
        {"text/html", "sandboxed-thing", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_scripts_run(c.mime, c.policy), c.run) << c.mime << " / " << c.policy;
    }
}

// The results are clamped rather than refused. 1.95 stepped in gives 2.0, not 2.05. A start of
// 2.5, already above the cap, comes back at 2.0, and 0.2 stepped out is lifted to 0.3.
// EXPECT_DOUBLE_EQ allows only a few ULPs, so 1.1 to 1.2 and 0.9 to 0.8 check that a step lands on
// the tenth.
TEST(DocumentKeys, ZoomStepsByTenPointsWithinThirtyAndTwoHundred) {
    using enum DocumentKey;
    struct Case {
        double from;
        DocumentKey key;
        double to;
    };
    const Case cases[] = {
        {1.0, zoom_in, 1.1},  {1.95, zoom_in, 2.0},  {2.0, zoom_in, 2.0},  {2.5, zoom_in, 2.0},
        {1.0, zoom_out, 0.9}, {0.35, zoom_out, 0.3}, {0.2, zoom_out, 0.3}, {1.5, zoom_reset, 1.0},
        {1.1, zoom_in, 1.2},  {0.9, zoom_out, 0.8},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(stepped_zoom(c.from, c.key), c.to) << c.from;
    }
}

}  // namespace
}  // namespace quor::shell
