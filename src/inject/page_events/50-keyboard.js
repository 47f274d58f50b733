// ---- keyboard shortcuts, navigation and zoom ----
// The window has no browser menu, toolbar or address bar, so the keys a browser offers are
// provided here. Navigation and zoom go through native commands: reload and history act on the
// web view itself and zoom uses the web view's zoom factor, which lays the page out again; the
// page's own history and location are only the fallback.
//
// The platform test (getDesktopPlatform, isNonMacDesktop, isMacDesktop) and the full-screen
// toggle are shared by every part of this script.

// Ctrl (any other modifiers) on key release; matched exactly, so Ctrl+R with Caps Lock ("R")
// does nothing.
const shortcuts = {
  "[": () => nativeNavigate("back"),
  "]": () => nativeNavigate("forward"),
  "-": () => zoomOut(),
  "=": () => zoomIn(),
  "+": () => zoomIn(),
  "0": () => setZoom("100%"),
  r: () => nativeNavigate("reload"),
  ArrowUp: () => window.scrollTo(0, 0),
  ArrowDown: () => window.scrollTo(0, document.body ? document.body.scrollHeight : 0),
};

// Ctrl alone on key press; the key is lower-cased first.
const windowShortcuts = {
  w: () => closeCurrentWindow(),
  q: () => quitApp(),
  l: () => copyPageAddress(),
};

// Alt alone on key press; the key is matched exactly.
const altShortcuts = {
  ArrowLeft: () => nativeNavigate("back"),
  ArrowRight: () => nativeNavigate("forward"),
};

function shortcutEntry(table, key) {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : null;
}

function fallbackNavigate(action) {
  if (action === "reload") location.reload();
  else if (action === "back") history.back();
  else if (action === "forward") history.forward();
}

// Without an invoke function, navigation falls back to the page's own history and location.
function nativeNavigate(action) {
  if (pageInvokeFunction()) invokeShell("webview_navigate", { action }).catch(() => fallbackNavigate(action));
  else fallbackNavigate(action);
}

function normalizeZoomPercent(zoom) {
  const percent = parseFloat(zoom);
  return Number.isFinite(percent) ? percent : 100;
}

// Not bounded here: the native command bounds the zoom factor. The command goes out before the
// value is stored, and the value is stored even without a page API.
function setZoom(zoom) {
  const percent = normalizeZoomPercent(zoom);
  if (pageInvokeFunction()) invokeShell("set_zoom", { percent }).catch(() => {});
  localStorage.setItem("htmlZoom", `${percent}%`);
}

function storedZoomPercent() {
  return normalizeZoomPercent(localStorage.getItem("htmlZoom") || "100%");
}

function zoomIn() {
  setZoom(Math.min(storedZoomPercent() + 10, 200));
}

function zoomOut() {
  setZoom(Math.max(storedZoomPercent() - 10, 30));
}

function setDefaultZoom() {
  const stored = localStorage.getItem("htmlZoom");
  if (stored) {
    setZoom(stored);
    return;
  }
  const configured = (window.quorConfig || {}).zoom;
  if (configured && configured !== 100) setZoom(`${configured}%`);
}

// A key the page has handled is the page's: a notebook's Ctrl+[ dedents a cell and must not also
// leave the page, a drawing app's Ctrl+= zooms its canvas and not the whole page as well. The page
// handled a keydown when it prevented its default, or when it stopped the event before it reached
// the window (an editor that consumed it). The release is matched to its press by the physical key,
// so a Shift let go in between does not matter. A release with no press seen (one a page script
// dispatched) counts as unhandled.
const lastKeydowns = new Map();

function keyIdentity(event) {
  return event.code || event.key || "";
}

// Window, capture phase, registered at document start: before any listener of the page.
function noteKeydown(event) {
  lastKeydowns.set(keyIdentity(event), { event, reachedWindow: false });
}

// Window, bubble phase, registered at document start: the first listener there.
function noteKeydownReachedWindow(event) {
  const entry = lastKeydowns.get(keyIdentity(event));
  if (entry && entry.event === event) entry.reachedWindow = true;
}

// The press that started this release, when one was seen; forgotten once asked for.
function takeKeydownOf(keyup) {
  const identity = keyIdentity(keyup);
  const entry = lastKeydowns.get(identity);
  lastKeydowns.delete(identity);
  return entry || null;
}

window.addEventListener("keydown", noteKeydown, true);
window.addEventListener("keydown", noteKeydownReachedWindow);

function handleShortcut(event, key = event.key) {
  const action = shortcutEntry(shortcuts, key);
  if (!action) return;
  event.preventDefault();
  action();
}

// On key release, whoever dispatched the event, unless the page handled the key's press. The key
// and the modifiers are read as they were when the key went down: a user who lets Ctrl go a moment
// before R still asked for a reload, and Ctrl+Shift+[ stays no shortcut when Shift goes first.
function handleWebShortcut(event) {
  const press = takeKeydownOf(event);
  if (press && (press.event.defaultPrevented || !press.reachedWindow)) return;
  const down = press ? press.event : event;
  if (isNonMacDesktop() && down.ctrlKey) {
    handleShortcut(event, down.key);
  } else if (isMacDesktop() && down.metaKey && (down.key === "ArrowUp" || down.key === "ArrowDown")) {
    handleShortcut(event, down.key);
  }
}

// On the window in the bubble phase, so a page that takes one of these keys for itself (a web
// terminal using Ctrl+W, an editor using Alt+Left) and prevents it keeps it.
function handleWindowShortcut(event) {
  if (!isNonMacDesktop() || event.defaultPrevented || event.repeat) return;
  const key = String(event.key || "");
  let action = null;
  if (event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey) {
    action = shortcutEntry(windowShortcuts, key.toLowerCase());
  } else if (event.altKey && !event.ctrlKey && !event.shiftKey && !event.metaKey) {
    action = shortcutEntry(altShortcuts, key);
  }
  if (!action) return;
  event.preventDefault();
  action();
}

function handleWindowFullscreenShortcut(event) {
  if (!event.isTrusted || event.repeat || event.key !== "F11" || !isNonMacDesktop()) return;
  const currentWindow = quorPageSetup && quorPageSetup.currentWindow;
  if (!currentWindow) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  toggleNativeFullscreen(currentWindow);
}

// Element full screen (a video, a slide show) is left first; only a key press without one
// toggles the window.
function toggleNativeFullscreen(currentWindow) {
  Promise.resolve()
    .then(() => currentWindow.isFullscreen())
    .then((isFullscreen) => {
      if (document.fullscreenElement && typeof document.exitFullscreen === "function") {
        return document.exitFullscreen();
      }
      return currentWindow.setFullscreen(!isFullscreen);
    })
    .catch((error) => console.warn("[Quor] Failed to toggle native fullscreen:", error));
}

function closeCurrentWindow() {
  const currentWindow = quorPageSetup && quorPageSetup.currentWindow;
  if (currentWindow && typeof currentWindow.close === "function") currentWindow.close();
}

function quitApp() {
  if (pageInvokeFunction()) invokeShell("quit_app").catch(() => {});
}

function copyTextWithSelection(text) {
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.style.cssText = "position:fixed;top:0;left:0;opacity:0;";
  (document.body || document.documentElement).appendChild(area);
  area.select();
  try {
    document.execCommand("copy");
  } finally {
    area.remove();
  }
}

function copyPageAddress() {
  const text = location.href;
  const clipboard = navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== "function") {
    copyTextWithSelection(text);
    return;
  }
  Promise.resolve()
    .then(() => clipboard.writeText(text))
    .catch(() => copyTextWithSelection(text));
}

// Keys of a frame of the page's own origin (frame_keys.js hands them over), handled as the top
// document's own: "press" before the frame's page saw the keydown, "keydown" and "keyup" once its
// listeners are done.
function handleFrameKey(event, phase) {
  if (!quorPageSetup) return;
  if (phase === "press") {
    noteKeydown(event);
    return;
  }
  const keysOn = quorPageSetup.quorConfig.disabled_web_shortcuts !== true;
  if (phase === "keyup") {
    if (keysOn) handleWebShortcut(event);
    return;
  }
  if (phase !== "keydown") return;
  noteKeydownReachedWindow(event);
  const find = window.quorFind;
  if (find && typeof find.getFindShortcutAction === "function" && !event.defaultPrevented) {
    const action = find.getFindShortcutAction(event);
    if (action) {
      event.preventDefault();
      find[action]();
    }
  }
  if (keysOn) {
    handleWindowFullscreenShortcut(event);
    handleWindowShortcut(event);
  }
}

// While an input method composes, the key that confirms a candidate is Enter with key code 229
// (or "Process"); it must commit the text without the page or the shortcut listeners taking it
// for an Enter of their own. Its default is kept so the input method still commits.
function handleInputMethodEnter(event) {
  if ((event.key === "Enter" && event.keyCode === 229) || event.key === "Process") {
    event.stopPropagation();
  }
}
