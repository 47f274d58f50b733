// The DOMContentLoaded set-up of page_events, in its fixed order.

// What the set-up takes once per document: the page API and the options it acts on. Null until
// the set-up has run; the functions that the set-up installs read it.
var quorPageSetup = null;

// The invoke function of the page API: the one the set-up took, or before the set-up the page API's
// own. Null when the document has none.
function pageInvokeFunction() {
    if (quorPageSetup) return quorPageSetup.invoke;
    const shell = window.quorShell;
    if (!shell || typeof shell.invoke !== 'function') return null;
    return (name, args) => shell.invoke(name, args);
}

function invokeShell(name, args) {
    try {
        return Promise.resolve(pageInvokeFunction()(name, args));
    } catch (error) {
        return Promise.reject(error);
    }
}

function runPageSetup() {
    // 1. The page API, taken without a test: in a document without it the set-up ends here and
    //    none of the following steps take effect.
    const shell = window.quorShell;
    const currentWindow = shell.currentWindow;
    const invoke = shell.invoke;
    if (typeof invoke !== 'function') throw new TypeError('quorShell.invoke is not a function');

    // 2. Options and the internal-address matcher.
    const quorConfig = window.quorConfig || {};
    const matchesInternalUrl = createInternalUrlMatcher(quorConfig.internal_url_regex);
    quorPageSetup = {
        invoke: (name, args) => invoke.call(shell, name, args),
        currentWindow,
        quorConfig,
        forceInternalNavigation: quorConfig.force_internal_navigation === true,
        matchesInternalUrl,
        isInternalUrl: (url) => matchesInternalUrl(url, window.location.href),
        originalWindowOpen: null,
    };

    // 3. Drag strip.
    setUpDragStrip(currentWindow);

    // 4. Navigation, zoom and window keys.
    if (quorConfig.disabled_web_shortcuts !== true) {
        document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
        document.addEventListener('keyup', handleWebShortcut);
        window.addEventListener('keydown', handleWindowShortcut);
    }

    // 5. Clipboard keys, whatever disabled_web_shortcuts says.
    window.addEventListener('keydown', handleClipboardShortcut);
    document.addEventListener('keyup', handleClipboardPasteFallback, true);
    document.addEventListener('paste', handlePaste, true);

    // 6. Downloads, link routing, the window.open policy and the frame-link opener.
    setUpLinkRouting();
    setUpFrameLinkOpener();

    // 7. Stored or configured zoom; storage the document may not use must not end the set-up.
    try {
        setDefaultZoom();
    } catch (error) {
        console.log('[Quor] Failed to apply the page zoom:', error);
    }

    // 8. Input-method Enter guard, on every platform and whatever disabled_web_shortcuts says.
    document.addEventListener('keydown', handleInputMethodEnter, true);

    // 9. Context menu.
    setUpContextMenu();
}

document.addEventListener('DOMContentLoaded', runPageSetup);
