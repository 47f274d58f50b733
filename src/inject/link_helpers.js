// Decides whether an address belongs to the wrapped site (it stays in the window) or leaves it
// (it goes to the system's handler). Runs first in every frame and only defines helpers that the
// later scripts of the same frame take from quorInternals.

// Two-label public suffixes under which the registrable domain has three labels. A short,
// hand-picked list: the suffixes users of wrapped sites actually meet.
const MULTI_PART_PUBLIC_SUFFIXES = [
    'co.uk', 'org.uk', 'ac.uk', 'gov.uk',
    'com.au', 'net.au', 'org.au',
    'co.jp', 'ne.jp', 'or.jp',
    'co.kr', 'co.in', 'com.br', 'com.cn', 'com.tw', 'com.hk', 'com.sg',
    'github.io', 'netlify.app', 'vercel.app',
];

// A pop-up without an address must reach the native new-window handler as about:blank, which it
// lets through even when further windows are off.
function normalizePopupUrl(url) {
    if (url === undefined) return 'about:blank';
    if (typeof url === 'string' && url.trim() === '') return 'about:blank';
    return url;
}

function getRootDomain(hostname) {
    const host = hostname === undefined || hostname === null ? '' : String(hostname).toLowerCase();
    if (host === '') return '';
    const labels = host.split('.').filter((label) => label !== '');
    if (labels.length <= 1) return host;
    const lastTwo = labels.slice(-2).join('.');
    if (labels.length >= 3 && MULTI_PART_PUBLIC_SUFFIXES.includes(lastTwo)) {
        return labels.slice(-3).join('.');
    }
    return lastTwo;
}

// With a pattern, an address is internal when the pattern occurs in it; without one, when it has
// the host or the root domain of the base.
function createInternalUrlMatcher(pattern) {
    let regex = null;
    if (typeof pattern === 'string' && pattern !== '') {
        try {
            regex = new RegExp(pattern);
        } catch (error) {
            console.error('[Quor] Invalid internal_url_regex pattern:', error);
        }
    }
    return function matchesInternalUrl(url, baseUrl) {
        if (regex !== null) return regex.test(String(url));
        let target;
        let base;
        try {
            target = new URL(url);
            base = new URL(baseUrl);
        } catch {
            return false;
        }
        return target.hostname === base.hostname
            || getRootDomain(target.hostname) === getRootDomain(base.hostname);
    };
}

// Bubble-phase click listener for mailto: and tel: links, so that the page's own handlers can
// claim such a link (a web mail client opening its compose view) before it leaves the app.
function handleProtocolLinkClick(event, openExternal) {
    if (event.defaultPrevented) return;
    const target = event.target;
    const anchor = target && typeof target.closest === 'function' ? target.closest('a[href]') : null;
    if (!anchor || anchor.hasAttribute('download')) return;
    const linkTarget = anchor.target;
    if (linkTarget && linkTarget !== '_blank' && linkTarget !== '_new' && linkTarget !== '_self') return;
    const href = anchor.href;
    if (typeof href !== 'string' || !/^(?:mailto|tel):/i.test(href)) return;
    const parsed = new URL(href);
    const config = window.quorConfig || {};
    if (config.force_internal_navigation) return;
    const isInternal = createInternalUrlMatcher(config.internal_url_regex);
    if (isInternal(parsed.href, config.url || window.location.href)) return;
    event.preventDefault();
    openExternal(parsed.href);
}

Object.assign(quorInternals, {
    MULTI_PART_PUBLIC_SUFFIXES,
    normalizePopupUrl,
    getRootDomain,
    createInternalUrlMatcher,
    handleProtocolLinkClick,
});
