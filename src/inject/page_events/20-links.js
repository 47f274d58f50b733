// Link policy of the main frame: for every link click and window.open call, decide whether the
// address stays in the view, goes to the system's handler, becomes a download or starts a
// sign-in flow that must stay in the application. The listeners are installed by the
// DOMContentLoaded set-up (setUpLinkRouting); until then nothing is routed.

const QUOR_FRAME_LINK_TYPE = 'quor:frame-external-link';
const AUTH_POPUP_FEATURES = 'width=1200,height=800,scrollbars=yes,resizable=yes';
// Marks a click whose link opens in a window of the application; the shell-open script knows it
// by the same key.
const IN_APP_WINDOW_CLICK = Symbol.for('quor.inAppWindowClick');

function normalizeAnchorHref(rawHref) {
    return typeof rawHref === 'string' ? rawHref.trim() : '';
}

// Fragment links and javascript: addresses belong to the page.
function shouldBypassQuorLinkHandling(rawHref) {
    const href = normalizeAnchorHref(rawHref).toLowerCase();
    return href.startsWith('javascript:') || href.startsWith('#');
}

function isNewWindowEnabled() {
    return Boolean((window.quorConfig || {}).new_window);
}

function handleExternalLink(url) {
    if (isSpecialDownload(url)) {
        console.warn('Cannot open special URL with shell:', url);
        return;
    }
    // A subframe cannot call native commands for its own origin: the top page opens the link.
    if (window.top !== window) {
        window.top.postMessage({ type: QUOR_FRAME_LINK_TYPE, url }, '*');
        return;
    }
    invokeShell('plugin:shell|open', { path: url }).catch((error) => {
        console.error('Failed to open URL with shell:', url, error);
    });
}

function takeOverEvent(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
}

function detectAnchorElementClick(event) {
    const setup = quorPageSetup;
    const eventTarget = event.target;
    if (!eventTarget || typeof eventTarget.closest !== 'function') return;
    const anchorElement = eventTarget.closest('a');
    if (anchorElement && nativeDownloadAnchors.has(anchorElement)) return;
    // An SVG link's href is not a text; such links are left to the view.
    if (!anchorElement || typeof anchorElement.href !== 'string' || anchorElement.href === '') return;
    if (shouldBypassQuorLinkHandling(anchorElement.getAttribute('href'))) return;

    const parsed = new URL(anchorElement.href);
    if (parsed.protocol === 'mailto:' || parsed.protocol === 'tel:') return;
    const absoluteUrl = parsed.href;
    const target = anchorElement.target;
    const downloadName = () => anchorElement.download || getFilenameFromUrl(absoluteUrl);

    // Before any target test: a sign-in link stays in the application whatever its target.
    if (isAuthLink(absoluteUrl)) {
        console.log('[Quor] Handling OAuth navigation in-app:', absoluteUrl);
        takeOverEvent(event);
        if (isNewWindowEnabled()) {
            openAuthNavigation(setup.originalWindowOpen, absoluteUrl, '_blank', AUTH_POPUP_FEATURES);
        } else {
            window.location.href = absoluteUrl;
        }
        return;
    }

    if (target === '_blank') {
        if (setup.forceInternalNavigation) {
            takeOverEvent(event);
            window.location.href = absoluteUrl;
        } else if (setup.isInternalUrl(absoluteUrl)) {
            // The page's own handlers still run and may route the click on the client.
            if (!isNewWindowEnabled()) {
                anchorElement.target = '_self';
            } else {
                // With further windows the view opens the link in a window of the application,
                // as it does for window.open of the same address: the shell-open script, which
                // would send it to the browser, leaves this click alone.
                event[IN_APP_WINDOW_CLICK] = true;
            }
        } else {
            takeOverEvent(event);
            handleExternalLink(absoluteUrl);
        }
        return;
    }

    if (target === '_new') {
        if (setup.forceInternalNavigation) {
            takeOverEvent(event);
            window.location.href = absoluteUrl;
        } else {
            event.preventDefault();
            handleExternalLink(absoluteUrl);
        }
        return;
    }

    if (isDownloadRequired(absoluteUrl, anchorElement) || isViewDownloadLink(anchorElement, absoluteUrl)) {
        takeOverEvent(event);
        // The view downloads blob: and data: addresses and its own origin's files itself (the
        // native handler stores them), one at a time per frame: the native road keeps several
        // started together apart. A bare download attribute leaves the name to the view.
        if (isViewDownloadLink(anchorElement, absoluteUrl) && isSpecialDownload(absoluteUrl)) {
            triggerNativeDownload(absoluteUrl, anchorElement.download);
        } else if (!isDownloadRequired(absoluteUrl, anchorElement)) {
            triggerNativeDownload(absoluteUrl, '');
        } else {
            downloadFile(absoluteUrl, downloadName());
        }
        return;
    }

    if (target === '' || target === '_self') {
        if (isPreviewableMedia(absoluteUrl)) return;
        if (!setup.isInternalUrl(absoluteUrl) && !setup.forceInternalNavigation) {
            takeOverEvent(event);
            handleExternalLink(absoluteUrl);
        }
    }
    // "_top", "_parent" and named frames are left to the view.
}

// Names of the windows this page opened, which a link or form may aim at later.
const openedWindowNames = new Map();

// Whether `target` (a link's or a form's) names a window that does not exist yet: "_blank", or a
// name that no frame of the page and no window it opened has. The view asks for a new window for
// such a target, which without further windows never opens.
function targetsNewWindow(target) {
    if (target === '_blank') return true;
    if (!target || target.startsWith('_')) return false;
    const opened = openedWindowNames.get(target);
    if (opened && !opened.closed) return false;
    return document.querySelector(`iframe[name="${CSS.escape(target)}"], frame[name="${CSS.escape(target)}"]`) === null;
}

// A link aimed at a named window that does not exist goes where a "_blank" link goes.
function detectNamedTargetClick(event) {
    const eventTarget = event.target;
    if (isNewWindowEnabled() || !eventTarget || typeof eventTarget.closest !== 'function') return;
    const anchorElement = eventTarget.closest('a');
    if (!anchorElement || typeof anchorElement.href !== 'string' || anchorElement.href === '') return;
    const target = anchorElement.target;
    if (target === '_blank' || !targetsNewWindow(target)) return;
    anchorElement.target = '_blank';
    detectAnchorElementClick(event);
    if (anchorElement.target === '_blank') anchorElement.target = target;
}

// A form aimed at a new window, without further windows: its submission would be lost with the
// refused window. It goes where a link to its address goes: a sign-in or internal address in the
// current view, as the very submission (a POST keeps its body); a GET form to another site to the
// system's handler with its fields. A POST to another site cannot be handed to another program
// and is sent in the current view. Answers whether the submission was taken over (and must not
// go on).
function routeNewWindowForm(form, submitter) {
    const setup = quorPageSetup;
    if (isNewWindowEnabled()) return false;
    const own = (name) => submitter && submitter.hasAttribute && submitter.hasAttribute(name);
    const target = own('formtarget') ? submitter.formTarget : form.target;
    if (!targetsNewWindow(target)) return false;
    const method = (own('formmethod') ? submitter.formMethod : form.method).toLowerCase();
    if (method === 'dialog') return false;
    let action;
    try {
        action = new URL(own('formaction') ? submitter.formAction : form.action, document.baseURI);
    } catch {
        return false;
    }
    const external = !setup.forceInternalNavigation && !isAuthLink(action.href) && !setup.isInternalUrl(action.href);
    if (external && method === 'get' && /^https?:$/.test(action.protocol)) {
        action.search = new URLSearchParams(new FormData(form, submitter || undefined)).toString();
        handleExternalLink(action.href);
        return true;
    }
    if (own('formtarget')) submitter.formTarget = '_self';
    else form.target = '_self';
    return false;
}

function setUpFormRouting() {
    // After the page's own handlers, which may send the form themselves.
    window.addEventListener('submit', (event) => {
        if (event.defaultPrevented || !(event.target instanceof HTMLFormElement)) return;
        if (routeNewWindowForm(event.target, event.submitter)) event.preventDefault();
    });
    // form.submit() fires no submit event.
    const originalSubmit = HTMLFormElement.prototype.submit;
    HTMLFormElement.prototype.submit = function submit() {
        if (routeNewWindowForm(this, null)) return undefined;
        return originalSubmit.call(this);
    };
}

// The page's window.open under the link policy. Every call of the saved window.open has the
// page's window as its receiver.
function openWindowUnderLinkPolicy(rawUrl, name, specs) {
    const setup = quorPageSetup;
    const originalOpen = (address) => setup.originalWindowOpen.call(window, address, name, specs);
    const url = normalizePopupUrl(rawUrl);
    const normalizedUrl = normalizeAnchorHref(url);

    // A blank pop-up that the page fills later needs a window object of its own; handing back the
    // main window would let a later assignment to its location navigate the application away.
    if (/^about:blank(?:[?#]|$)/i.test(normalizedUrl)) return rememberOpened(originalOpen(url), name);
    if (normalizedUrl.startsWith('#')) {
        window.location.href = new URL(normalizedUrl, window.location.href).href;
        return window;
    }
    if (shouldBypassQuorLinkHandling(url)) return originalOpen(url);

    const base = window.location.origin + window.location.pathname;
    if (isAuthPopup(url, name)) {
        let resolved;
        try {
            resolved = new URL(url, base).href;
        } catch {
            return openAuthNavigation(setup.originalWindowOpen, url, name, specs);
        }
        return openAuthNavigation(setup.originalWindowOpen, resolved, name, specs);
    }

    let absoluteUrl;
    try {
        absoluteUrl = new URL(url, base).href;
    } catch {
        return originalOpen(url);
    }
    if (!setup.isInternalUrl(absoluteUrl)) {
        if (setup.forceInternalNavigation) return originalOpen(absoluteUrl);
        handleExternalLink(absoluteUrl);
        return null;
    }
    if (!isNewWindowEnabled()) {
        // Without further windows the view would send the pop-up to the system browser and
        // strand a sign-in callback there: open the address in place.
        window.location.href = absoluteUrl;
        return window;
    }
    return rememberOpened(originalOpen(absoluteUrl), name);
}

function rememberOpened(opened, name) {
    if (opened && typeof name === 'string' && name && !name.startsWith('_')) openedWindowNames.set(name, opened);
    return opened;
}

function setUpLinkRouting() {
    window.addEventListener('click', (event) => handleProtocolLinkClick(event, handleExternalLink));
    document.addEventListener('click', detectAnchorElementClick, true);
    document.addEventListener('click', detectNamedTargetClick, true);
    setUpFormRouting();
    setUpFrameDownloadRouting();
    quorPageSetup.originalWindowOpen = window.open;
    window.open = function open(url, name, specs) {
        return openWindowUnderLinkPolicy(url, name, specs);
    };
}
