// Top end of the frame link bridge. Frames below this page post external destinations here;
// the bridge only ever opens external links: it never navigates this page, never opens a window
// in the application and never starts a sign-in flow for a frame, whoever sent the message.
// Links can arrive before DOMContentLoaded, so they queue until the set-up provides the opener.
//
// Any frame can post here, an advertisement as well as the site's own widgets, so a message only
// counts when a user is behind it: while the top document has transient user activation (a click
// inside a frame gives it one), and only from the frame the user is using (the focused one), so
// an advertisement next to it gains nothing from the user's click. The activation lasts seconds;
// the application opens one link per press of the user, and the bridge no more than a few links a
// second, so a frame cannot open the browser over and over either.

const FRAME_LINK_QUEUE_LIMIT = 100;
const FRAME_LINK_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
const FRAME_LINK_RATE_LIMIT = 3;
const FRAME_LINK_RATE_WINDOW_MS = 1000;
const acceptedFrameLinkTimes = [];

function hasTransientUserActivation() {
    const activation = navigator.userActivation;
    return !!activation && activation.isActive === true;
}

// The frame the user is using, as far as this page can see: focus is followed down through frames
// whose documents it may read. Inside a frame of another origin it cannot look, so there the frame
// counts with all the frames below it (`opaque`).
function focusedFrame() {
    let frame = null;
    let doc = document;
    for (;;) {
        const active = doc.activeElement;
        const inner = active && active.contentWindow;
        if (!inner) return { frame, opaque: false };
        frame = inner;
        try {
            doc = frame.document;
        } catch (error) {
            return { frame, opaque: true };
        }
        if (!doc) return { frame, opaque: true };
    }
}

function isFocusedFrame(source) {
    const { frame, opaque } = focusedFrame();
    if (!frame) return false;
    return source === frame || (opaque && isDescendantFrame(source, frame));
}

function withinFrameLinkRate() {
    const now = performance.now();
    while (acceptedFrameLinkTimes.length && now - acceptedFrameLinkTimes[0] >= FRAME_LINK_RATE_WINDOW_MS) {
        acceptedFrameLinkTimes.shift();
    }
    if (acceptedFrameLinkTimes.length >= FRAME_LINK_RATE_LIMIT) return false;
    acceptedFrameLinkTimes.push(now);
    return true;
}

var pendingFrameLinks = [];
var openFrameLink = null;

function isDescendantFrame(source, parent = window.top) {
    const frames = parent.frames;
    for (let index = 0; index < frames.length; index += 1) {
        const frame = frames[index];
        if (frame === source || isDescendantFrame(source, frame)) return true;
    }
    return false;
}

function routeFrameLink(source, href) {
    try {
        // Other windows (an opener, a pop-up) may not use the bridge.
        if (!isDescendantFrame(source)) return;
        // Checked on arrival and again for a link that waited for the set-up: the user must
        // still be acting in that frame when it opens.
        if (!hasTransientUserActivation()) {
            console.warn('[Quor] Ignored frame link without a user click:', href);
            return;
        }
        if (!isFocusedFrame(source)) {
            console.warn('[Quor] Ignored frame link from a frame the user is not using:', href);
            return;
        }
        const parsed = new URL(href);
        if (!FRAME_LINK_SCHEMES.includes(parsed.protocol)) return;
        if (openFrameLink) {
            openFrameLink(parsed.href);
            return;
        }
        pendingFrameLinks.push({ source, href: parsed.href });
        // A frame that floods the bridge before the set-up runs only loses its own oldest links.
        if (pendingFrameLinks.length > FRAME_LINK_QUEUE_LIMIT) pendingFrameLinks.shift();
    } catch (error) {
        console.error('[Quor] Failed to route frame link:', error);
    }
}

function setUpFrameLinkOpener() {
    const setup = quorPageSetup;
    openFrameLink = function openFrameLinkOutside(url) {
        if (setup.forceInternalNavigation || setup.isInternalUrl(url) || isAuthLink(url)) return;
        if (!withinFrameLinkRate()) {
            console.warn('[Quor] Ignored frame link over the rate limit:', url);
            return;
        }
        handleExternalLink(url);
    };
    // Each queued link is checked again: its frame may have gone meanwhile.
    for (const entry of pendingFrameLinks.splice(0)) routeFrameLink(entry.source, entry.href);
}

window.addEventListener('message', (event) => {
    const data = event.data;
    if (!data || data.type !== QUOR_FRAME_LINK_TYPE || typeof data.url !== 'string') return;
    if (!event.source || event.source === window.top) return;
    routeFrameLink(event.source, data.url);
});

// A page restored from the back-forward cache must not open links queued before it was left.
window.addEventListener('pagehide', () => {
    pendingFrameLinks.length = 0;
});
