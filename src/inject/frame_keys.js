// Frame end of the product's keys. The keys work wherever the focus is in the window: a frame of
// the site's own origin (a webmail's reading pane) hands the keys its page left alone to the top
// document's keyboard handling. A frame of another origin cannot reach the top document, and its
// keys stay its own.
(function installFrameKeys() {
    if (window.top === window) return;

    function topHandler() {
        try {
            const internals = window.top[Symbol.for('quor.internals')];
            return internals && typeof internals.handleFrameKey === 'function' ? internals.handleFrameKey : null;
        } catch {
            return null;
        }
    }

    const forward = (phase) => (event) => {
        const handle = topHandler();
        if (handle) handle(event, phase);
    };

    // The press is noted before any listener of the frame's page, so the top knows later whether
    // the page handled it; the keys themselves are handed over after the page's own listeners.
    window.addEventListener('keydown', forward('press'), true);
    const afterPage = { keydown: forward('keydown'), keyup: forward('keyup') };
    for (const [type, listener] of Object.entries(afterPage)) {
        window.addEventListener(type, listener);
        // Registered at document start, the listener would run ahead of the window listeners the
        // page adds later: each key moves it behind them before the bubble phase reaches the window.
        window.addEventListener(type, () => {
            window.removeEventListener(type, listener);
            window.addEventListener(type, listener);
        }, true);
    }
})();
