// Frame end of the frame link bridge. A subframe cannot call native commands for its own origin,
// so it hands external destinations to the top page, which opens them in the system browser.
// Internal and sign-in addresses stay with the frame.
(function installFrameLinkBridge() {
    if (window.top === window) return;

    const { createInternalUrlMatcher, handleProtocolLinkClick, isAuthPopup, normalizePopupUrl } = quorInternals;

    const config = window.quorConfig || {};
    const isInternalUrl = createInternalUrlMatcher(config.internal_url_regex);
    const originalOpen = window.open;
    const forwardedSchemes = ['http:', 'https:', 'mailto:', 'tel:'];

    function externalDestination(rawUrl, name) {
        if (config.force_internal_navigation === true) return null;
        if (typeof rawUrl !== 'string') return null;
        const trimmed = rawUrl.trim();
        if (trimmed === '' || trimmed.startsWith('#')) return null;
        let parsed;
        try {
            parsed = new URL(rawUrl, document.baseURI);
        } catch {
            return null;
        }
        if (!forwardedSchemes.includes(parsed.protocol)) return null;
        if (isAuthPopup(parsed.href, name)) return null;
        if (isInternalUrl(parsed.href, config.url)) return null;
        return parsed.href;
    }

    function forward(url) {
        window.top.postMessage({ type: 'quor:frame-external-link', url }, '*');
    }

    // Without further windows the view refuses a pop-up of an internal address, and the page opens
    // such an address in its own window instead; a frame of the page's own origin (a webmail's
    // reading pane) gets the same. A frame of another origin cannot reach the page's window.
    function openInPageWindow(address) {
        if (config.new_window || config.force_internal_navigation === true) return null;
        try {
            if (typeof window.top.location.href !== 'string') return null;
        } catch {
            return null;
        }
        let parsed;
        try {
            parsed = new URL(address, document.baseURI);
        } catch {
            return null;
        }
        if (!/^https?:$/.test(parsed.protocol) || !isInternalUrl(parsed.href, config.url)) return null;
        window.top.location.href = parsed.href;
        return window.top;
    }

    function openOrInPageWindow(address, name, specs) {
        return originalOpen.call(window, address, name, specs) || openInPageWindow(address);
    }

    window.open = function open(url, name, specs) {
        const address = normalizePopupUrl(url);
        // A named target may navigate an existing frame and must keep its window object.
        if (name && String(name).toLowerCase() !== '_blank') return openOrInPageWindow(address, name, specs);
        const destination = externalDestination(address, name);
        if (destination === null) return openOrInPageWindow(address, name, specs);
        forward(destination);
        return null;
    };

    window.addEventListener('click', (event) => handleProtocolLinkClick(event, forward));

    document.addEventListener('click', (event) => {
        const target = event.target;
        const anchor = target && typeof target.closest === 'function' ? target.closest('a[href]') : null;
        if (!anchor || anchor.hasAttribute('download')) return;
        const linkTarget = anchor.target;
        // Named frames may be part of the page's own frame layout.
        if (linkTarget && linkTarget !== '_blank' && linkTarget !== '_new' && linkTarget !== '_self') return;
        const destination = externalDestination(anchor.getAttribute('href'), '');
        if (destination === null) return;
        // The bubble-phase listener forwards these once the frame's own handlers had their say.
        if (destination.startsWith('mailto:') || destination.startsWith('tel:')) return;
        event.preventDefault();
        event.stopImmediatePropagation();
        forward(destination);
    }, true);
})();
