// ---- clipboard shortcuts ----
// Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+A behave as in a browser. The web view's own paste always goes
// first, so images, files and rich formats arrive intact; a text-only paste runs on the key's
// release only when no paste event followed the key press.

var CLIPBOARD_PASTE_FALLBACK_TTL_MS = 5000;

var NON_TEXT_INPUT_TYPES = new Set([
  "button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit",
]);

// The element focused when Ctrl+V went down and when. An armed target older than the limit is a
// leftover of a key release the window never saw (the user switched windows holding the keys).
var clipboardPasteArming = { target: null, armedAt: 0 };

function isEditableElement(element) {
  if (!element) return false;
  return element.tagName === "INPUT" || element.tagName === "TEXTAREA" || element.isContentEditable === true;
}

function isTextInputElement(element) {
  if (!element || element.tagName !== "INPUT") return false;
  const type = String(element.type || "").toLowerCase() || "text";
  return !NON_TEXT_INPUT_TYPES.has(type);
}

function canPasteIntoEditableElement(element) {
  if (!isEditableElement(element)) return false;
  if (element.tagName === "INPUT") return isTextInputElement(element) && !element.disabled && !element.readOnly;
  if (element.tagName === "TEXTAREA") return !element.disabled && !element.readOnly;
  return true;
}

function hasSelectedText() {
  const selection = window.getSelection ? window.getSelection() : null;
  return !!selection && String(selection) !== "";
}

function disarmPasteFallback() {
  clipboardPasteArming.target = null;
  clipboardPasteArming.armedAt = 0;
}

// Inputs and text areas are selected whole; a content-editable element gets a range over its
// contents only, never the whole page.
function selectElementContents(element) {
  if (typeof element.select === "function") {
    element.select();
    return true;
  }
  if (!element.isContentEditable || !window.getSelection) return false;
  const selection = window.getSelection();
  if (!selection) return false;
  const range = document.createRange();
  range.selectNodeContents(element);
  selection.removeAllRanges();
  selection.addRange(range);
  return true;
}

// On the window in the bubble phase, after the page's own handlers: a key the page prevented (an
// editor's own select-all or copy) is the page's.
function handleClipboardShortcut(event) {
  if (!event.isTrusted || event.defaultPrevented || !isNonMacDesktop()) return;
  if (!event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
  const key = String(event.key || "").toLowerCase();
  const focused = document.activeElement;
  if (key === "c") {
    if (isEditableElement(focused) || hasSelectedText()) {
      document.execCommand("copy");
      event.preventDefault();
    }
  } else if (key === "x") {
    if (isEditableElement(focused)) {
      document.execCommand("cut");
      event.preventDefault();
    }
  } else if (key === "v") {
    if (!canPasteIntoEditableElement(focused)) return;
    // The event is left alone so the web view pastes natively. A repeat never re-arms a target
    // that a native paste has already disarmed.
    if (!event.repeat) {
      clipboardPasteArming.target = focused;
      clipboardPasteArming.armedAt = Date.now();
    } else if (clipboardPasteArming.target === focused) {
      clipboardPasteArming.armedAt = Date.now();
    }
  } else if (key === "a") {
    if (isEditableElement(focused) && selectElementContents(focused)) event.preventDefault();
  }
}

function handlePaste() {
  disarmPasteFallback();
}

function insertPastedText(target, text) {
  if (!text) return;
  let inserted = false;
  try {
    inserted = document.execCommand("insertText", false, text);
  } catch (_) {
    inserted = false;
  }
  if (inserted) return;
  if (!(isTextInputElement(target) || target.tagName === "TEXTAREA") || typeof target.value !== "string") return;
  const value = target.value;
  const start = typeof target.selectionStart === "number" ? target.selectionStart : value.length;
  const end = typeof target.selectionEnd === "number" ? target.selectionEnd : start;
  target.value = value.slice(0, start) + text + value.slice(end);
  const caret = start + text.length;
  try {
    target.setSelectionRange(caret, caret);
  } catch (_) {
    // Types such as email and number have no caret to place.
  }
  target.dispatchEvent(new Event("input", { bubbles: true }));
}

// Modifier keys are not tested: Ctrl may already be up when "v" is released.
function handleClipboardPasteFallback(event) {
  if (!event.isTrusted || !isNonMacDesktop()) return;
  if (String(event.key || "").toLowerCase() !== "v") return;
  const { target, armedAt } = clipboardPasteArming;
  disarmPasteFallback();
  if (!target || Date.now() - armedAt > CLIPBOARD_PASTE_FALLBACK_TTL_MS) return;
  if (document.activeElement !== target || !canPasteIntoEditableElement(target)) return;
  const clipboard = navigator.clipboard;
  if (!clipboard || typeof clipboard.readText !== "function") return;
  Promise.resolve()
    .then(() => clipboard.readText())
    .then((text) => {
      // The read may take a while (a permission prompt); the text goes only where the user
      // pressed the keys.
      if (document.activeElement === target) insertPastedText(target, text);
    })
    .catch(() => {});
}
