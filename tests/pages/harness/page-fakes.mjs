// Page-side stand-ins installed before the page scripts: the shell's global page API and a
// controllable clock. Each function is serialised into a document-start script and runs in every
// frame; they keep their own state in closures and reach the test only through
// window.__quorHarness and the report binding.

// window.quorShell: invoke(name, args) reports the call and waits for the test's answer;
// currentWindow's operations are reported and answered in the page. Like the shell's own, it
// exists in the top document only.
export function installFakeShell(bindingName, options) {
    if (window.top !== window) return;
    const report = window[bindingName];
    const harness = window.__quorHarness || (window.__quorHarness = {});
    const pending = new Map();
    let nextId = 0;
    let fullscreen = options.fullscreen === true;
    const send = (message) => report(JSON.stringify({ ...message, frame: location.href }));
    // How many answers the page has received: a test that held one back waits for it to arrive
    // before it looks at what the page did with it.
    harness.settled = 0;
    harness.settle = (id, outcome) => {
        const call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        harness.settled += 1;
        if ('error' in outcome) call.reject(outcome.error);
        else call.resolve(outcome.value);
    };
    const windowCall = (op, args, result) => {
        send({ kind: 'window', op, args });
        return Promise.resolve(result());
    };
    window.quorShell = {
        invoke(name, args) {
            const id = ++nextId;
            return new Promise((resolve, reject) => {
                pending.set(id, { resolve, reject });
                send({ kind: 'invoke', id, name, args: args === undefined ? null : args });
            });
        },
        currentWindow: {
            close: () => windowCall('close', [], () => undefined),
            startDragging: () => windowCall('startDragging', [], () => undefined),
            isFullscreen: () => windowCall('isFullscreen', [], () => fullscreen),
            setFullscreen: (flag) => windowCall('setFullscreen', [flag], () => {
                fullscreen = Boolean(flag);
            }),
        },
    };
}

// Date frozen at `start` (milliseconds since the epoch) and timers that fire only when the test
// advances the clock with window.__quorHarness.tick(ms).
export function installFakeClock(start) {
    const harness = window.__quorHarness || (window.__quorHarness = {});
    const RealDate = Date;
    let now = start;
    let nextId = 1;
    const timers = new Map();
    function FakeDate(...args) {
        if (!new.target) return new RealDate(now).toString();
        return Reflect.construct(RealDate, args.length ? args : [now], new.target);
    }
    Object.setPrototypeOf(FakeDate, RealDate);
    FakeDate.prototype = RealDate.prototype;
    FakeDate.now = () => now;
    window.Date = FakeDate;
    const schedule = (fn, delay, args, repeat) => {
        const wait = Math.max(0, Number(delay) || 0);
        const id = nextId++;
        timers.set(id, { at: now + wait, fn, args, every: repeat ? Math.max(1, wait) : null });
        return id;
    };
    window.setTimeout = (fn, delay, ...args) => schedule(fn, delay, args, false);
    window.setInterval = (fn, delay, ...args) => schedule(fn, delay, args, true);
    window.clearTimeout = (id) => { timers.delete(id); };
    window.clearInterval = (id) => { timers.delete(id); };
    harness.now = () => now;
    harness.tick = (ms) => {
        const end = now + ms;
        for (;;) {
            let due = null;
            for (const [id, timer] of timers) {
                if (timer.at <= end && (due === null || timer.at < due.timer.at)) due = { id, timer };
            }
            if (due === null) break;
            now = Math.max(now, due.timer.at);
            if (due.timer.every === null) timers.delete(due.id);
            else due.timer.at = now + due.timer.every;
            try {
                if (typeof due.timer.fn === 'function') due.timer.fn(...due.timer.args);
                else (0, eval)(String(due.timer.fn));
            } catch (error) {
                reportError(error);
            }
        }
        now = end;
    };
}

// Runs the top-frame scripts as classic scripts in the top frame only. A CDP document-start
// script cannot be limited to one frame, and wrapping a script in a condition would make its
// top-level declarations local; an inserted script element keeps them global.
// While they run, document.documentElement is their carrier element (the parser has not made
// <html> yet); it is removed before the document is parsed.
export function runTopFrameScripts(sources) {
    if (window.top !== window) return;
    for (const source of sources) {
        const carrier = document.createElement('script');
        carrier.textContent = source;
        (document.documentElement || document).appendChild(carrier);
        carrier.remove();
    }
}

export function asScript(fn, ...args) {
    return `(${fn.toString()})(${args.map((arg) => JSON.stringify(arg)).join(', ')});`;
}
