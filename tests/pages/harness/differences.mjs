// Cases that do not hold in one engine yet, by engine and case name, with the reason:
// { skip: 'why' } for a case the engine cannot run (the harness has no way to do what it needs
// there), { todo: 'why' } for a fault the case shows in that engine (it still runs and reports
// what differs; remove the line once the fault is mended).
const FRAME_SWITCH = 'clicks in the frame while the top page is still loading, and WebDriver holds every command until that load ends (which waits for the click)';

export const DIFFERENCES = {
    chromium: {},
    webkitgtk: {
        // frame_links
        'messages from the top itself or from a pop-up are ignored': {
            skip: 'runs a script in the pop-up as a page of its own; the WebKitGTK host opens the pop-up but the harness has no page for it',
        },
        'are opened once the set-up has run': { skip: FRAME_SWITCH },
        'are dropped when their frame has gone meanwhile': { skip: FRAME_SWITCH },
        'are forgotten when the page is left first': { skip: FRAME_SWITCH },
        'keep the newest 100 when more arrive, of which the first three open': { skip: FRAME_SWITCH },
        // clipboard
        'a native paste disarms the fallback, so the text arrives once, also while the key is held': {
            skip: 'WebDriver drops a second key press of a held key, and the X server a second XTest press; '
                + 'held through the X server\'s own repeat, every repeat pastes once natively in WebKitGTK',
        },
    },
};
