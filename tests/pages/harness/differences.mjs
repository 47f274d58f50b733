// Cases that do not hold in one engine yet, by engine and case name, with the reason:
// { skip: 'why' } for a case the engine cannot run (the harness has no way to do what it needs
// there), { todo: 'why' } for a fault the case shows in that engine (it still runs and reports
// what differs; remove the line once the fault is mended).

export const DIFFERENCES = {
    chromium: {
        'several downloads started in one go are all saved: links, blob links, links never put into the document and a same-origin frame\'s links': {
            skip: 'downloads after the first of a burst load in hidden frames, which the application saves by its own response handling; a blob there is shown in Chromium\'s page, which has none',
        },
    },
    webkitgtk: {},
};
