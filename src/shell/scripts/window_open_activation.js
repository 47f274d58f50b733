// Runs in every frame, in a script world of its own ("quor-activation") whose message handler
// page code cannot see, and tells native code two things about its document's user:
// - each press the document gets (a pointer going down, a key), before the page's own handlers
//   run: native code lets a request spend a press only once the page has got it, so a burst of
//   requests from one click cannot spend the next one (the report travels in order with the
//   page's requests; its listeners come first, as this script runs before any page script);
// - when its document announces a window.open (window_open_announce.js), whether that document
//   has the user's activation now: a press in it, or in a frame inside it, within the last
//   seconds. Browsers open a pop-up on exactly that; the engine would ask native code with that
//   knowledge only while the click is being handled.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quorOpenActivation;
  if (!handler) return;
  // Keys that only change others, as native code counts them: no press of their own.
  const modifierKeys = new Set([
    'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'Super', 'Hyper', 'OS', 'CapsLock', 'NumLock',
    'ScrollLock', 'Fn', 'FnLock', 'Symbol', 'SymbolLock',
  ]);
  const reportPress = (event) => {
    if (event.isTrusted) handler.postMessage('press');
  };
  window.addEventListener('pointerdown', reportPress, true);
  window.addEventListener('keydown', (event) => {
    if (!event.repeat && !modifierKeys.has(event.key)) reportPress(event);
  }, true);
  document.addEventListener('quor:window-open', () => {
    handler.postMessage(Boolean(navigator.userActivation && navigator.userActivation.isActive));
  }, true);
})();
