// Cases that do not hold in one engine yet, by engine and case name, with the reason:
// { skip: 'why' } for a case the engine cannot run (the harness has no way to do what it needs
// there), { todo: 'why' } for a fault the case shows in that engine (it still runs and reports
// what differs; remove the line once the fault is mended).
const FRAME_ELSEWHERE = 'a frame cannot load another host in the WebKitGTK host (only the top document gets the stand-in page)';
const SITE_EVERYWHERE = 'serves the fixture on every host and sets navigator.platform through Chromium\'s DevTools protocol';

export const DIFFERENCES = {
    chromium: {},
    webkitgtk: {
        // frame_links
        'a sign-in link stays with the frame': { skip: FRAME_ELSEWHERE },
        'with force_internal_navigation frames forward nothing and the top ignores messages': { skip: FRAME_ELSEWHERE },
        // site_styles
        'every page hides its root scroll bar; site rules apply on the site and its subdomains only': { skip: SITE_EVERYWHERE },
        'Linux with hidden decorations: the strip and its look, no site header rules': { skip: SITE_EVERYWHERE },
        'Linux with decorations: no strip and no strip style, whatever hide_title_bar says': { skip: SITE_EVERYWHERE },
        'Linux with a configured Mac user agent: the strip and the site header rules': { skip: SITE_EVERYWHERE },
        'macOS with a hidden title bar: the strip and the site header rules': { skip: SITE_EVERYWHERE },
        'macOS with a title bar: nothing, whatever hide_window_decorations says': { skip: SITE_EVERYWHERE },
        'without the page API: the strip style but no strip': { skip: SITE_EVERYWHERE },
        'a primary press drags, a double click drags once and toggles full screen, other buttons do not': { skip: SITE_EVERYWHERE },
        // clipboard
        'a native paste disarms the fallback, so the text arrives once, also while the key is held': {
            skip: 'WebDriver drops a second key press of a held key, and the X server a second XTest press; '
                + 'held through the X server\'s own repeat, every repeat pastes once natively in WebKitGTK',
        },
    },
};
