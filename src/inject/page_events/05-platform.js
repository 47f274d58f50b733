// Desktop platform test shared by the parts of page_events (sign-in pop-ups, keyboard,
// clipboard, drag strip). The brand-neutral userAgentData value comes first; the older
// properties stand in where the web view lacks it.
function getDesktopPlatform() {
    const uaData = navigator.userAgentData;
    return (uaData && uaData.platform) || navigator.platform || navigator.userAgent || '';
}

function isNonMacDesktop() {
    return /win|linux/i.test(getDesktopPlatform());
}

function isMacDesktop() {
    return /mac/i.test(getDesktopPlatform());
}
