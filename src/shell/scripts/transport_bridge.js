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
// The bridge adds the origin of its own document, read in this world where page code cannot
// change what `location` answers, so the native command check sees who really calls.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const bridge = handlers && handlers.quorBridge;
  if (!bridge) return;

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
    let message;
    try {
      message = JSON.stringify({
        id,
        cmd: request.cmd,
        args: request.args === undefined ? null : request.args,
        origin: location.origin,
      });
    } catch (error) {
      fail(id, `A command request cannot be read: ${error}`);
      return;
    }
    bridge.postMessage(message).then(
      (answer) => reply(answer),
      (error) => fail(id, (error && error.message) || error),
    );
  });
})();
