// The native end of window.quorShell.invoke inside the page.
//
// This script runs only in the top document, in a script world of its own ("quor-bridge"), the
// only world that holds the native message handler "quorBridge". Page scripts (the main world) and
// frames cannot see that handler; they reach it only through the top document's DOM:
//
//   request  main world -> bridge: document event "quor:invoke", detail a JSON text
//            {"id": <number>, "cmd": <command name>, "args": <arguments>}
//   reply    bridge -> main world: document event "quor:reply", detail a JSON text
//            {"id": <number>, "ok": true, "value": <result>} or {"id": <number>, "ok": false,
//            "error": <text>}
//
// The bridge adds the origin of its own document and whether the user is acting on it right now
// (transient activation), both read in this world where page code cannot change what they answer,
// so the native command check sees who really calls. The origin is the document's own
// (`self.origin`): a sandboxed document has an opaque origin ("null") whatever its address says,
// while `location.origin` would answer the address's origin and lend it the site's rights.
//
// The message to native code is the call's head, a JSON text of one line {"id", "cmd", "origin",
// "activation", "window"}, then a line break and the arguments as a JSON text, so that native code
// checks who calls, and how much, before it reads the arguments. Arguments longer than native code
// takes (`quorBridgeMaxBytes`) stay here: the head alone goes, with their length in "withheld", and
// the call is refused with its answer like any other.
//
// The bridge also says which window it speaks for. A page's pop-up shares its opener's message
// handler, so the handler alone cannot tell them apart; native code hands each view's bridge the
// token of its window (`quorBridgeWindow`, set in this world once the view has a document), and
// requests made before it arrives wait for it.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const bridge = handlers && handlers.quorBridge;
  if (!bridge) return;

  // Requests held until the window's token is known; a page that floods them before then only
  // has its own later requests refused.
  const MAX_WAITING = 256;
  const waiting = [];
  const windowToken = () =>
    typeof globalThis.quorBridgeWindow === 'string' ? globalThis.quorBridgeWindow : null;

  const reply = (text) => {
    document.dispatchEvent(new CustomEvent('quor:reply', { detail: text }));
  };
  const fail = (id, error) => {
    reply(JSON.stringify({ id, ok: false, error: String(error) }));
  };

  document.addEventListener('quor:invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch (error) {
      // Too deep for the parser, say: the request still gets its answer when its id can be read
      // from where the page API writes it.
      const lead = /^\{"id":(\d+),/.exec(event.detail);
      if (lead) fail(Number(lead[1]), `A command request cannot be read: ${error}`);
      return;
    }
    if (!request || typeof request !== 'object' || typeof request.id !== 'number') return;
    const { id } = request;
    if (typeof request.cmd !== 'string') {
      fail(id, 'A command name must be a string');
      return;
    }
    // Read now: the user's activation may have run out by the time a waiting request is sent.
    const call = {
      id,
      cmd: request.cmd,
      args: request.args === undefined ? null : request.args,
      origin: self.origin,
      activation: Boolean(navigator.userActivation && navigator.userActivation.isActive),
    };
    if (windowToken() === null) {
      if (waiting.length >= MAX_WAITING) {
        fail(id, 'Too many commands are waiting for a reply');
        return;
      }
      waiting.push(call);
      return;
    }
    send(call);
  });

  function send(call) {
    const { args, ...head } = call;
    head.window = windowToken();
    let body;
    try {
      body = JSON.stringify(args);
    } catch (error) {
      fail(call.id, `A command request cannot be read: ${error}`);
      return;
    }
    // A JSON text of n code units takes at least n bytes in UTF-8.
    const limit = globalThis.quorBridgeMaxBytes;
    let message;
    if (typeof limit === 'number' && body.length > limit) {
      message = JSON.stringify({ ...head, withheld: body.length });
    } else {
      message = `${JSON.stringify(head)}\n${body}`;
    }
    bridge.postMessage(message).then(
      (answer) => reply(answer),
      (error) => fail(call.id, (error && error.message) || error),
    );
  }

  // Native code calls this in this world once it has set the token.
  globalThis.quorBridgeWindowKnown = () => {
    if (windowToken() === null) return;
    for (const call of waiting.splice(0)) send(call);
  };
})();
