// Reports the page's own light or dark theme so the application's windows can match it. Only an
// explicit marker on the root or body counts; a page without one leaves the windows as they are.
// Defines no page globals.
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

    function pageTheme() {
        if (hasMarker('dark')) {
            return 'dark';
        }
        return hasMarker('light') ? 'light' : null;
    }

    document.addEventListener('DOMContentLoaded', () => {
        function updateTheme() {
            const mode = pageTheme();
            const shell = window.quorShell;
            if (!mode || !shell || typeof shell.invoke !== 'function') {
                return;
            }
            // Fire and forget: a failure must not surface as the site's own unhandled rejection.
            Promise.resolve()
                .then(() => shell.invoke('update_theme_mode', { mode }))
                .catch(() => {});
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

        // The system preference changing is news at once, no debounce.
        window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', updateTheme);
    });
})();
