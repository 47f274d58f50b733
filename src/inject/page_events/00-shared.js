// page_events runs in a closure of its own: what it takes from the scripts before it in the frame
// (link_helpers, auth) comes from quorInternals.
const {
    createInternalUrlMatcher,
    handleProtocolLinkClick,
    isAuthLink,
    isAuthPopup,
    normalizePopupUrl,
} = quorInternals;
