// Cases that do not hold in one engine yet, by engine and case name, with the reason:
// { skip: 'why' } for a case the engine cannot run (the harness has no way to do what it needs
// there), { todo: 'why' } for a fault the case shows in that engine (it still runs and reports
// what differs; remove the line once the fault is mended).

export const DIFFERENCES = {
    chromium: {},
    webkitgtk: {
        // clipboard
        'a native paste disarms the fallback, so the text arrives once, also while the key is held': {
            skip: 'WebDriver drops a second key press of a held key, and the X server a second XTest press; '
                + 'held through the X server\'s own repeat, every repeat pastes once natively in WebKitGTK',
        },
    },
};
