// Cases that do not hold in one engine yet, by engine and case name, with the reason:
// { skip: 'why' } for a case the engine cannot run (the harness has no way to do what it needs
// there), { todo: 'why' } for a fault the case shows in that engine (it still runs and reports
// what differs; remove the line once the fault is mended).

export const DIFFERENCES = {
    chromium: {},
    webkitgtk: {},
};
