#pragma once

// The product's keys where the page scripts cannot give them: a document they do not run in. A
// PDF is shown by the engine's own viewer, a frame of its own origin that holds the focus, while
// the PDF document itself never finishes the scripts' set-up; a response sandboxed without
// scripts (a site's uploads, served so) runs no script at all. The window then maps the keys its
// page left unhandled to the same actions the page scripts take elsewhere; where the scripts run,
// they alone act, so no key acts twice.
//
// Threading: pure functions, any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quor::shell {

// A key press as the page would see it: `key` is the DOM name ("r", "R", "[", "+", "ArrowLeft",
// "F11"), already shifted by the layout.
struct KeyPress {
    std::string key;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

enum class DocumentKey {
    back,
    forward,
    reload,
    zoom_in,
    zoom_out,
    zoom_reset,
    close_window,
    quit,
    copy_address,
    fullscreen,
};

// The action of a key, by the tables of the page scripts: Ctrl (with any other modifiers) and
// "[", "]", "-", "=", "+", "0" or "r" (exact, so Ctrl+R with Caps Lock is none); Ctrl alone and
// "w", "q" or "l" in either case; Alt alone and ArrowLeft or ArrowRight; F11 with any modifiers.
std::optional<DocumentKey> document_key(const KeyPress& press);

// Whether the page scripts act in a document of `mime_type` delivered with these
// Content-Security-Policy header values (several joined by commas, as one header).
bool page_scripts_run(std::string_view mime_type, std::string_view content_security_policy);

// The zoom factor after a zoom key, in the page scripts' steps: 10 points at a time between 30%
// and 200%, Ctrl+0 back to 100%. A factor outside the bounds steps back inside them.
double stepped_zoom(double factor, DocumentKey key);

}  // namespace quor::shell
