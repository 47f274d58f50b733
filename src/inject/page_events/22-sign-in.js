const APPLE_SIGN_IN_HOST = 'appleid.apple.com';

// How a sign-in pop-up is opened. Apple's pop-up flow needs a real window; elsewhere a refused
// pop-up must never strand the flow, so it continues in the current window.

function isAppleAuthPopup(url, name) {
    if (name === 'AppleAuthentication') return true;
    try {
        return new URL(url, window.location.href).hostname.toLowerCase() === APPLE_SIGN_IN_HOST;
    } catch {
        return false;
    }
}

function shouldNavigateAuthInCurrentWindow() {
    return /mac|linux/i.test(getDesktopPlatform());
}

function canNavigateAuthUrl(url) {
    const address = typeof url === 'string' ? url.trim().toLowerCase() : '';
    return address !== '' && address !== 'about:blank';
}

function navigateInCurrentWindow(url) {
    window.location.href = url;
    return window;
}

function openAuthNavigation(originalWindowOpen, url, name, specs) {
    if (isAppleAuthPopup(url, name)) {
        const popup = originalWindowOpen.call(window, url, name, specs);
        if (popup) return popup;
    }
    if (shouldNavigateAuthInCurrentWindow() && canNavigateAuthUrl(url)) {
        return navigateInCurrentWindow(url);
    }
    const popup = originalWindowOpen.call(window, url, name, specs);
    if (!popup) {
        navigateInCurrentWindow(url);
        return window;
    }
    return popup;
}
