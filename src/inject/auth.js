// Sign-in flows must stay inside the application: a single sign-on chain that escapes to the
// system browser never brings its callback back to the wrapped site. These tests recognise the
// addresses and pop-up names of such flows; only host and path are looked at, never the query
// or the fragment, so a "next=/login" parameter does not count.

const authWindowNames = ['AppleAuthentication', 'oauth2', 'oauth', 'google-auth', 'auth-popup', 'signin', 'login'];

const APPLE_SIGN_IN_HOST = 'appleid.apple.com';

const oauthHostPatterns = [
    /^accounts\.google\.(?:com|[a-z]{2}|com\.[a-z]{2}|co\.[a-z]{2})$/,
    /^login\.microsoftonline\.com$/,
    /^appleid\.apple\.com$/,
];

const oauthPathPatterns = [/\/(?:oauth2?|auth|authorize|signin|login|servicelogin)(?:\/|$)/];

const providerEndpoint = {
    host: /^(?:www\.)?facebook\.com$/,
    path: /^\/(?:[^/]+\/)?dialog(?:\/|$)/,
};

const enterpriseHostPatterns = [/(?:^|\.)okta\.com$/, /(?:^|\.)onelogin\.com$/];

const enterprisePathPatterns = [
    /\/saml2?\/(sso|acs|login|metadata|consume|redirect|callback|continue)/,
    /\/sso\/(saml|oidc|oauth|login|authorize|redirect|callback|acs|start|continue|metadata)/,
    /\/adfs\/ls\b/,
];

function matchesAuthUrl(url, baseUrl = window.location.href) {
    let parsed;
    try {
        parsed = new URL(url, baseUrl);
    } catch {
        return false;
    }
    const host = parsed.hostname.toLowerCase();
    const path = parsed.pathname.toLowerCase();
    const matched = oauthHostPatterns.some((pattern) => pattern.test(host))
        || oauthPathPatterns.some((pattern) => pattern.test(path))
        || (providerEndpoint.host.test(host) && providerEndpoint.path.test(path))
        || enterpriseHostPatterns.some((pattern) => pattern.test(host))
        || enterprisePathPatterns.some((pattern) => pattern.test(path));
    if (matched) console.log('[Quor] OAuth URL detected:', url);
    return matched;
}

function isAuthLink(url) {
    return matchesAuthUrl(url);
}

function isAuthPopup(url, name) {
    if (authWindowNames.includes(name)) return true;
    return matchesAuthUrl(url);
}

Object.assign(quorInternals, { matchesAuthUrl, isAuthLink, isAuthPopup });

// Published for pages and native code under their own names, as ordinary (configurable)
// properties of the window, so a site's own declaration of the same name still runs.
Object.assign(window, { matchesAuthUrl, isAuthLink, isAuthPopup });
