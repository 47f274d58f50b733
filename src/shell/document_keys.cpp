/*
 * Maps a key press the page left unhandled to a window action, using three fixed tables chosen by
 * the modifiers held. It also decides from a document's MIME type and Content-Security-Policy text
 * whether the page scripts act in it, and steps a zoom factor. stepped_zoom turns the zoom actions
 * that document_key yields into a new factor. Every function works on values and string views
 * only, with no shared state.
 */
#include "shell/document_keys.hpp"

#include "util/ascii_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quor::shell {

namespace {

// One table row: the DOM key name, compared exactly, and the action it stands for.
struct Entry {
    std::string_view key;
    DocumentKey action;
};

// Acted on with Ctrl, whatever else is held.
constexpr Entry k_ctrl_keys[] = {
    {"[", DocumentKey::back},    {"]", DocumentKey::forward}, {"-", DocumentKey::zoom_out},
    {"=", DocumentKey::zoom_in}, {"+", DocumentKey::zoom_in}, {"0", DocumentKey::zoom_reset},
    {"r", DocumentKey::reload},
};
// Ctrl alone; the key lower-cased.
constexpr Entry k_window_keys[] = {
    {"w", DocumentKey::close_window},
    {"q", DocumentKey::quit},
    {"l", DocumentKey::copy_address},
};
// Alt alone.
constexpr Entry k_alt_keys[] = {
    {"ArrowLeft", DocumentKey::back},
    {"ArrowRight", DocumentKey::forward},
};

// Scans the rows in table order and returns the first whose key equals `key` exactly, case
// included; "=" and "+" both lead to zoom_in without clashing.
template <std::size_t N>
std::optional<DocumentKey> find(const Entry (&table)[N], std::string_view key) {
    for (const Entry& entry : table) {
        if (entry.key == key) return entry.action;
    }
    return std::nullopt;
}

// ASCII-only lower-casing, so a shifted "W" finds the "w" row; every other character passes
// through unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One directive, "sandbox" followed by its tokens: whether it lets scripts run.
bool sandbox_allows_scripts(std::string_view tokens) {
    // Takes one blank-separated token per pass, up to the next space or tab. For example,
    // "allow-forms allow-scripts" fails on "allow-forms", goes on to "allow-scripts" and matches.
    // An empty token list returns false.
    while (!tokens.empty()) {
        const auto end = tokens.find_first_of(" \t");
        if (equals_ignoring_case(tokens.substr(0, end), "allow-scripts")) return true;
        if (end == std::string_view::npos) break;
        // substr(end) still begins with the separator; trimming moves past it to the next token.
        tokens = trim_blanks(tokens.substr(end));
    }
    return false;
}

}  // namespace

std::optional<DocumentKey> document_key(const KeyPress& press) {
    // F11 is tested before any modifier, so it toggles fullscreen whatever else is held.
    if (press.key == "F11") return DocumentKey::fullscreen;
    if (press.ctrl) {
        // The Ctrl table is tried first, so Ctrl+Shift with "+" (key "+") zooms in even though
        // Shift is held.
        if (auto action = find(k_ctrl_keys, press.key)) return action;
        // Needs Ctrl with no other modifier and a one-character key, so names such as "ArrowLeft"
        // never reach this table; lowering lets Ctrl with "W" close the window as well.
        if (!press.shift && !press.alt && !press.meta && press.key.size() == 1) {
            return find(k_window_keys, std::string(1, lower(press.key[0])));
        }
        return std::nullopt;
    }
    // Only reached without Ctrl; Shift or Meta held with Alt gives no action.
    if (press.alt && !press.shift && !press.meta) return find(k_alt_keys, press.key);
    return std::nullopt;
}

bool page_scripts_run(std::string_view mime_type, std::string_view content_security_policy) {
    // A PDF never runs the page scripts, whatever its policy says.
    if (equals_ignoring_case(trim_blanks(mime_type), "application/pdf")) return false;
    // Policies are joined by commas, directives by semicolons; every policy is enforced, so one
    // sandbox without scripts is enough.
    std::string_view rest = content_security_policy;
    // Commas and semicolons both end a directive here. For example, "default-src 'self', sandbox
    // allow-forms" yields the directive "sandbox allow-forms", which has no allow-scripts, so the
    // result is false.
    while (!rest.empty()) {
        const auto end = rest.find_first_of(",;");
        const std::string_view directive = trim_blanks(rest.substr(0, end));
        const auto name_end = directive.find_first_of(" \t");
        // A bare "sandbox" hands an empty token list on, which refuses scripts.
        if (equals_ignoring_case(directive.substr(0, name_end), "sandbox") &&
            !sandbox_allows_scripts(name_end == std::string_view::npos
                                        ? std::string_view()
                                        : trim_blanks(directive.substr(name_end)))) {
            return false;
        }
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    // No sandbox refused scripts; an empty policy also lands here.
    return true;
}

double stepped_zoom(double factor, DocumentKey key) {
    // Works in whole percent so steps do not drift: 1.1 becomes 110, then 120, giving exactly 1.2.
    const double percent = std::round(factor * 100.0);
    switch (key) {
        case DocumentKey::zoom_in:
            // Out-of-range factors come back inside: 2.5 gives 250 + 10, clamped to 200, so 2.0.
            return std::clamp(percent + 10.0, 30.0, 200.0) / 100.0;
        case DocumentKey::zoom_out:
            // At the floor it stays put: 0.3 gives 30 - 10, clamped back to 30, so 0.3.
            return std::clamp(percent - 10.0, 30.0, 200.0) / 100.0;
        case DocumentKey::zoom_reset:
            return 1.0;
        default:
            // Any other action returns the factor unchanged and unrounded.
            return factor;
    }
}

}  // namespace quor::shell
