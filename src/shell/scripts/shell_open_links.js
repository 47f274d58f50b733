// The shell-open plugin's page script: a click on a link with target "_blank" to a web, mail or
// phone address opens it with the system's handler instead of a new web view.
(() => {
    'use strict';
    const shell = window.quorShell;
    if (!shell) return;

    const OPENABLE = /^(https?:\/\/|mailto:|tel:)/;
    // The link policy's mark on a click of the site's own link that opens in a window of the
    // application (with further windows on).
    const IN_APP_WINDOW_CLICK = Symbol.for('quor.inAppWindowClick');

    function onClick(event) {
        const target = event.target;
        const link = target && typeof target.closest === 'function' ? target.closest('a') : null;
        if (!link || event[IN_APP_WINDOW_CLICK] === true) return;
        const address = typeof link.href === 'string' ? link.href : '';
        if (!address || !OPENABLE.test(address) || link.target !== '_blank') return;
        event.preventDefault();
        shell.invoke('plugin:shell|open', { path: address }).catch(() => {});
    }

    function listen() {
        if (document.body) document.body.addEventListener('click', onClick);
    }

    if (document.readyState === 'interactive' || document.readyState === 'complete') listen();
    else window.addEventListener('DOMContentLoaded', listen);
})();
