// The shell's global page API, window.quorShell, installed at document start in the top document's
// main world. Calls travel as DOM events on the top document to the bridge in our isolated script
// world, which adds the document's origin and hands them to native code; replies come back the same
// way (docs/page-api-protocol.md). Nothing here is trusted: the origin is added by the bridge.
(() => {
    'use strict';
    if (window.quorShell) return;

    const INVOKE_EVENT = 'quor:invoke';
    const REPLY_EVENT = 'quor:reply';
    const pending = new Map();
    let lastId = 0;

    document.addEventListener(REPLY_EVENT, (event) => {
        let reply;
        try {
            reply = JSON.parse(event.detail);
        } catch (_) {
            return;
        }
        const call = reply && pending.get(reply.id);
        if (!call) return;
        pending.delete(reply.id);
        if (reply.ok) call.resolve(reply.value);
        else call.reject(reply.error);
    });

    function invoke(name, args) {
        return new Promise((resolve, reject) => {
            const id = ++lastId;
            let request;
            try {
                request = JSON.stringify({ id, cmd: String(name), args: args === undefined ? null : args });
            } catch (error) {
                reject(String(error));
                return;
            }
            pending.set(id, { resolve, reject });
            document.dispatchEvent(new CustomEvent(INVOKE_EVENT, { detail: request }));
        });
    }

    const currentWindow = Object.freeze({
        close: () => invoke('plugin:window|close', {}),
        startDragging: () => invoke('plugin:window|start_dragging', {}),
        isFullscreen: () => invoke('plugin:window|is_fullscreen', {}),
        setFullscreen: (flag) => invoke('plugin:window|set_fullscreen', { value: Boolean(flag) }),
    });

    Object.defineProperty(window, 'quorShell', {
        value: Object.freeze({ invoke, currentWindow }),
        enumerable: false,
        configurable: false,
        writable: false,
    });
})();
