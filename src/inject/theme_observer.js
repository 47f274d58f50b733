// Reports the page's own light or dark theme so the application's windows can match it. An explicit
// marker on the root or body speaks first; without one, the background the user sees decides (sites
// mark their theme in ways of their own: a class on an inner container, an attribute of their own).
// A page with neither leaves the windows as they are. Defines no page globals.
(function installThemeObserver() {
    const FIRST_CHECK_DELAY_MS = 500;
    const DEBOUNCE_MS = 200;
    const WATCHED_ATTRIBUTES = ['class', 'data-theme', 'style'];

    function hasClass(element, name) {
        return !!element && !!element.classList && element.classList.contains(name);
    }

    function dataTheme(element) {
        return element ? element.getAttribute('data-theme') : null;
    }

    function inlineColorScheme(element) {
        return element && element.style ? element.style.colorScheme : '';
    }

    function hasMarker(mode) {
        const root = document.documentElement;
        const body = document.body;
        return hasClass(root, mode) || hasClass(body, mode) || dataTheme(root) === mode ||
            dataTheme(body) === mode || inlineColorScheme(root) === mode;
    }

    function markedTheme() {
        if (hasMarker('dark')) {
            return 'dark';
        }
        return hasMarker('light') ? 'light' : null;
    }

    // The first background colour that covers a point, from the topmost element down; none when
    // everything there is see-through (the page leaves its canvas to the engine).
    function backgroundAt(x, y) {
        for (const element of document.elementsFromPoint(x, y)) {
            if (element.id && element.id.startsWith('quor-')) {
                continue;
            }
            const rgba = String(getComputedStyle(element).backgroundColor).match(/[\d.]+/g);
            if (rgba && rgba.length >= 3 && (rgba.length < 4 || Number(rgba[3]) >= 0.5)) {
                return rgba.slice(0, 3).map(Number);
            }
        }
        return null;
    }

    // A few points across the view vote, so a dark side bar on a light page does not decide.
    const SAMPLE_POINTS = [[0.5, 0.5], [0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]];

    function backgroundTheme() {
        const width = window.innerWidth;
        const height = window.innerHeight;
        if (!width || !height || typeof document.elementsFromPoint !== 'function') {
            return null;
        }
        let dark = 0;
        let light = 0;
        for (const [fx, fy] of SAMPLE_POINTS) {
            const colour = backgroundAt(width * fx, height * fy);
            if (!colour) {
                continue;
            }
            const [r, g, b] = colour;
            if ((0.299 * r + 0.587 * g + 0.114 * b) / 255 < 0.5) {
                dark += 1;
            } else {
                light += 1;
            }
        }
        if (dark === light) {
            return null;
        }
        return dark > light ? 'dark' : 'light';
    }

    document.addEventListener('DOMContentLoaded', () => {
        // What the background said last: unlike a marker, it is sent again only when it changes,
        // since a page's every click asks it.
        let lastBackgroundTheme = null;

        function changedBackgroundTheme() {
            const seen = backgroundTheme();
            if (!seen || seen === lastBackgroundTheme) {
                return null;
            }
            lastBackgroundTheme = seen;
            return seen;
        }

        function report(mode) {
            const shell = window.quorShell;
            if (!mode || !shell || typeof shell.invoke !== 'function') {
                return;
            }
            // Fire and forget: a failure must not surface as the site's own unhandled rejection.
            Promise.resolve()
                .then(() => shell.invoke('update_theme_mode', { mode }))
                .catch(() => {});
        }

        function updateTheme() {
            const marked = markedTheme();
            if (marked) {
                // The background speaks again once the marker goes.
                lastBackgroundTheme = null;
                report(marked);
            } else {
                report(changedBackgroundTheme());
            }
        }

        function updateBackgroundTheme() {
            if (!markedTheme()) {
                report(changedBackgroundTheme());
            }
        }

        let pendingCheck = null;
        function debouncedUpdateTheme() {
            clearTimeout(pendingCheck);
            pendingCheck = setTimeout(() => {
                pendingCheck = null;
                updateTheme();
            }, DEBOUNCE_MS);
        }

        // Give the site time to render and set its markers.
        setTimeout(updateTheme, FIRST_CHECK_DELAY_MS);

        const observer = new MutationObserver(debouncedUpdateTheme);
        for (const element of [document.documentElement, document.body]) {
            if (element) {
                observer.observe(element, {
                    attributes: true, attributeFilter: WATCHED_ATTRIBUTES,
                });
            }
        }

        // A site switches its look from a control of its own (a class on an inner container that
        // no observer of the root sees): the background is looked at again after the user's clicks
        // and keys, and once the page has loaded.
        let pendingBackgroundCheck = null;
        const debouncedBackgroundCheck = () => {
            clearTimeout(pendingBackgroundCheck);
            pendingBackgroundCheck = setTimeout(updateBackgroundTheme, DEBOUNCE_MS);
        };
        for (const type of ['click', 'keyup']) {
            window.addEventListener(type, debouncedBackgroundCheck, { capture: true, passive: true });
        }
        window.addEventListener('load', function checkBackgroundAfterLoad() {
            setTimeout(updateBackgroundTheme, FIRST_CHECK_DELAY_MS);
        });

        // The system preference changing is news at once, no debounce.
        window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', updateTheme);
    });
})();
