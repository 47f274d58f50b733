// Announces each window.open of the document (every frame, the main world) to the window-open
// activation script of the same document, just before the engine asks native code for the window.
// The announcement carries nothing: that script reads the document's own user activation where
// page code cannot change it. A page that skips this (another realm's open, say) only loses its
// pop-ups once its click is no longer being handled.
(() => {
  'use strict';
  const open = window.open;
  if (typeof open !== 'function') return;
  const announce = () => document.dispatchEvent(new Event('quor:window-open'));
  window.open = function (...args) {
    announce();
    return Reflect.apply(open, this, args);
  };
})();
