// Runs in every frame, in a script world of its own ("quor-activation") whose message handler
// page code cannot see. When its document announces a window.open (window_open_announce.js), it
// tells native code whether that document has the user's activation now: a press in it, or in a
// frame inside it, within the last seconds. Browsers open a pop-up on exactly that; the engine
// would ask native code with that knowledge only while the click is being handled.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quorOpenActivation;
  if (!handler) return;
  document.addEventListener('quor:window-open', () => {
    handler.postMessage(Boolean(navigator.userActivation && navigator.userActivation.isActive));
  }, true);
})();
