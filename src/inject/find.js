// Find in page: Ctrl+F opens a small search field in the top right corner, every match is
// highlighted, one is active and scrolled into view, Enter / Shift+Enter and Ctrl+G /
// Ctrl+Shift+G step through them. A site that takes Ctrl+F itself keeps it.
(function () {
  "use strict";

  if (quorInternals.findInstalled) return;
  quorInternals.findInstalled = true;
  // The page's sign that find is installed; an ordinary window property a site may declare again.
  window.__QUOR_FIND_SCRIPT__ = true;

  const PANEL_ID = "quor-find-panel";
  const STYLE_ID = "quor-find-style";
  const MARK_ATTR = "data-quor-find";
  const ACTIVE_ATTR = "data-quor-find-active";
  const MATCH_HIGHLIGHT = "quor-find-match";
  const ACTIVE_HIGHLIGHT = "quor-find-active";
  const MAX_MATCHES = 1000;
  const SEARCH_DEBOUNCE_MS = 120;
  const SKIPPED_TAGS = new Set(["script", "style", "noscript", "input", "textarea", "select", "option"]);

  const FONT_STACK = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
  // Square corners, shadows without blur, no backdrop blur and no clear button in the field (the
  // engine draws it as a round icon): without a GPU, WebKitGTK builds a program for each kind of
  // rounded shape, blurred shadow and backdrop filter the first time a web process draws one, and
  // with them the first Ctrl+F froze the page for up to seconds (a character typed into the field
  // showed only then). Boxes, straight borders and text cost nothing new: pages draw them anyway.
  const PANEL_CSS = `
#${PANEL_ID} {
  position: fixed; top: 14px; right: 14px; z-index: 2147483647;
  display: none; align-items: center; gap: 6px;
  box-sizing: border-box; min-width: 278px; max-width: min(420px, calc(100vw - 28px));
  padding: 8px; border: 1px solid rgba(0, 0, 0, 0.14);
  background: rgba(255, 255, 255, 0.96); color: #1f2328;
  box-shadow: 0 2px 0 rgba(0, 0, 0, 0.1);
  font: 13px/1.4 ${FONT_STACK};
}
#${PANEL_ID}[data-visible="true"] { display: flex; }
#${PANEL_ID} input {
  flex: 1 1 auto; min-width: 0; height: 28px; box-sizing: border-box;
  border: 1px solid rgba(0, 0, 0, 0.16); padding: 0 8px;
  background: #fff; color: #1f2328; font: inherit; outline: none;
}
#${PANEL_ID} input:focus { border-color: #3b82f6; }
#${PANEL_ID} input::-webkit-search-cancel-button { -webkit-appearance: none; appearance: none; display: none; }
#${PANEL_ID} [data-quor-find-counter] {
  flex: none; min-width: 42px; color: #5f6b7a; font-size: 12px; text-align: center; white-space: nowrap;
}
#${PANEL_ID} button {
  width: 28px; height: 28px; border: none; background: transparent;
  color: #30363d; font: 15px/1 ${FONT_STACK}; cursor: pointer;
}
#${PANEL_ID} button:hover { background: rgba(0, 0, 0, 0.08); }
#${PANEL_ID} [data-quor-find-status] {
  position: absolute; left: 10px; top: 100%; margin-top: 4px;
  color: #d1242f; font-size: 12px; white-space: nowrap;
}
::highlight(${MATCH_HIGHLIGHT}) { background-color: rgba(255, 214, 10, 0.58); color: inherit; }
::highlight(${ACTIVE_HIGHLIGHT}) { background-color: rgba(255, 149, 0, 0.9); color: inherit; }
mark[${MARK_ATTR}] { background: rgba(255, 214, 10, 0.58); color: inherit; padding: 0; }
mark[${MARK_ATTR}][${ACTIVE_ATTR}] { background: rgba(255, 149, 0, 0.9); }
@media (prefers-color-scheme: dark) {
  #${PANEL_ID} {
    border-color: rgba(255, 255, 255, 0.16); background: rgba(31, 35, 40, 0.94); color: #f0f3f6;
    box-shadow: 0 2px 0 rgba(0, 0, 0, 0.36);
  }
  #${PANEL_ID} input {
    border-color: rgba(255, 255, 255, 0.18); background: rgba(255, 255, 255, 0.08); color: #f0f3f6;
  }
  #${PANEL_ID} [data-quor-find-counter] { color: #b7c0cc; }
  #${PANEL_ID} button { color: #f0f3f6; }
  #${PANEL_ID} button:hover { background: rgba(255, 255, 255, 0.12); }
}
`;

  const config = window.quorConfig || {};
  const state = {
    enabled: config.enable_find !== false,
    panel: null,
    input: null,
    counter: null,
    status: null,
    matches: [],
    activeIndex: -1,
    query: "",
    truncated: false,
    marks: [],
    observer: null,
    searchTimer: 0,
    isOpen: false,
  };

  function getState() {
    return {
      enabled: state.enabled,
      isOpen: state.isOpen,
      query: state.query,
      matchCount: state.matches.length,
      activeIndex: state.activeIndex,
      truncated: state.truncated,
    };
  }

  function isMacUserAgent() {
    const agent = String(navigator.userAgent || "").toLowerCase();
    return agent.includes("macintosh") || agent.includes("mac os x");
  }

  function getFindShortcutAction(event) {
    if (isMacUserAgent()) return "";
    if (!event.ctrlKey || event.metaKey || event.altKey) return "";
    const key = String(event.key || "").toLowerCase();
    if (key === "f") return event.shiftKey ? "" : "open";
    if (key === "g") return event.shiftKey ? "previous" : "next";
    return "";
  }

  function handleFindShortcut(event) {
    // A page with a find of its own prevents the key and keeps it.
    if (event.defaultPrevented) return;
    const action = getFindShortcutAction(event);
    if (!action) return;
    event.preventDefault();
    window.quorFind[action]();
  }

  // ---- searchable text ----

  function isExcludedElement(element) {
    if (element === state.panel) return true;
    if (SKIPPED_TAGS.has(String(element.localName).toLowerCase())) return true;
    if (element.isContentEditable || element.getAttribute("contenteditable") === "true") return true;
    return element.hasAttribute("hidden") || element.getAttribute("aria-hidden") === "true";
  }

  function rootIsSearchable(root) {
    for (let element = root; element; element = element.parentElement) {
      if (isExcludedElement(element)) return false;
    }
    return true;
  }

  // Static ranges where the page has them: the document keeps every live range up to date on
  // each of its changes, and a thousand of them made wrapping the matches in marks (and the
  // page's own DOM updates) many times slower. A search runs again after any change anyway.
  function makeRange(node, start, end) {
    if (typeof window.StaticRange === "function") {
      return new StaticRange({ startContainer: node, startOffset: start, endContainer: node, endOffset: end });
    }
    const range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, end);
    return range;
  }

  // Rejecting an excluded element skips its whole subtree, so each element is tested once
  // instead of walking up from every text node.
  function collectMatches(query) {
    const matches = [];
    let truncated = false;
    const needle = String(query).toLocaleLowerCase();
    const root = document.body;
    if (!needle || !root || typeof document.createTreeWalker !== "function") return { matches, truncated };
    if (!rootIsSearchable(root)) return { matches, truncated };
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode(node) {
        if (node.nodeType === Node.TEXT_NODE) return node.data ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP;
        return isExcludedElement(node) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
      },
    });
    const length = query.length;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const haystack = node.data.toLocaleLowerCase();
      let from = 0;
      for (let hit = haystack.indexOf(needle, from); hit >= 0; hit = haystack.indexOf(needle, from)) {
        const start = Math.min(hit, node.data.length);
        const end = Math.min(hit + length, node.data.length);
        matches.push({ node, start, end, range: makeRange(node, start, end), mark: null });
        if (matches.length >= MAX_MATCHES) return { matches, truncated: true };
        from = hit + Math.max(length, 1);
      }
    }
    return { matches, truncated };
  }

  // ---- highlighting ----

  function supportsCustomHighlights() {
    return typeof CSS !== "undefined" && !!CSS && !!CSS.highlights && typeof window.Highlight === "function";
  }

  // One Highlight object per name, registered once and then changed in place: WebKit repaints the
  // ranges a highlight gains or loses, but not those of a highlight that is replaced or taken out
  // of the registry, which stay painted. A page that drops ours from the registry gets it back.
  const highlights = new Map();

  function registeredHighlight(name, priority) {
    let highlight = highlights.get(name);
    if (!highlight) {
      highlight = new Highlight();
      highlight.priority = priority;
      highlights.set(name, highlight);
    }
    if (CSS.highlights.get(name) !== highlight) CSS.highlights.set(name, highlight);
    return highlight;
  }

  function applyHighlights() {
    if (supportsCustomHighlights()) {
      const highlight = registeredHighlight(MATCH_HIGHLIGHT, 0);
      highlight.clear();
      for (const match of state.matches) highlight.add(match.range);
      updateActiveHighlight();
      return;
    }
    // Wrap from the last match to the first so earlier offsets in a text node stay valid.
    for (let index = state.matches.length - 1; index >= 0; index--) {
      const match = state.matches[index];
      const mark = wrapInMark(match);
      if (!mark) continue;
      match.mark = mark;
      state.marks.push(mark);
    }
    updateActiveHighlight();
  }

  function wrapInMark(match) {
    const { node, start, end } = match;
    const parent = node.parentNode;
    if (!parent || end > node.length || start >= end) return null;
    const mark = document.createElement("mark");
    mark.setAttribute(MARK_ATTR, "");
    try {
      if (end < node.length) node.splitText(end);
      const text = start > 0 ? node.splitText(start) : node;
      parent.insertBefore(mark, text);
      mark.appendChild(text);
    } catch (_) {
      return null;
    }
    return mark;
  }

  function updateActiveHighlight() {
    const active = state.matches[state.activeIndex] || null;
    if (supportsCustomHighlights()) {
      const highlight = registeredHighlight(ACTIVE_HIGHLIGHT, 1);
      highlight.clear();
      if (active) highlight.add(active.range);
      return;
    }
    for (const match of state.matches) {
      if (!match.mark) continue;
      if (match === active) match.mark.setAttribute(ACTIVE_ATTR, "");
      else match.mark.removeAttribute(ACTIVE_ATTR);
    }
  }

  function mergeTextNeighbours(text) {
    while (text.previousSibling && text.previousSibling.nodeType === Node.TEXT_NODE) {
      const previous = text.previousSibling;
      previous.appendData(text.data);
      text.remove();
      text = previous;
    }
    while (text.nextSibling && text.nextSibling.nodeType === Node.TEXT_NODE) {
      const next = text.nextSibling;
      text.appendData(next.data);
      next.remove();
    }
  }

  function clearHighlights() {
    for (const highlight of highlights.values()) highlight.clear();
    const marks = document.querySelectorAll(`mark[${MARK_ATTR}]`);
    for (const mark of marks) {
      const parent = mark.parentNode;
      if (!parent) continue;
      const text = document.createTextNode(mark.textContent);
      parent.replaceChild(text, mark);
      mergeTextNeighbours(text);
    }
    state.marks = [];
  }

  // ---- panel ----

  function injectPanelStyle() {
    const inject = quorInternals.injectStyle;
    if (typeof inject === "function") {
      inject(PANEL_CSS, STYLE_ID);
      return;
    }
    if (document.getElementById(STYLE_ID)) return;
    const style = document.createElement("style");
    style.id = STYLE_ID;
    style.textContent = PANEL_CSS;
    (document.head || document.body || document.documentElement).appendChild(style);
  }

  function makeButton(text, label, action) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = text;
    button.title = label;
    button.setAttribute("aria-label", label);
    button.addEventListener("click", action);
    return button;
  }

  function handleInputKeydown(event) {
    if (event.key === "Enter") {
      event.preventDefault();
      event.stopPropagation();
      if (event.shiftKey) previous();
      else next();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  }

  function ensurePanel() {
    if (state.panel) return;
    injectPanelStyle();
    const panel = document.createElement("div");
    panel.id = PANEL_ID;
    panel.setAttribute("role", "search");
    panel.setAttribute("aria-label", "Find in page");

    const input = document.createElement("input");
    input.type = "search";
    input.autocomplete = "off";
    input.spellcheck = false;
    input.placeholder = "Find";
    input.setAttribute("aria-label", "Find in page");
    input.addEventListener("keydown", handleInputKeydown);
    input.addEventListener("input", () => scheduleSearch(input.value));

    const counter = document.createElement("span");
    counter.setAttribute("data-quor-find-counter", "");
    counter.textContent = "0/0";

    const status = document.createElement("span");
    status.setAttribute("data-quor-find-status", "");

    panel.append(
      input,
      counter,
      makeButton("<", "Find Previous", () => previous()),
      makeButton(">", "Find Next", () => next()),
      makeButton("x", "Close Find", () => close()),
      status,
    );
    (document.body || document.documentElement).appendChild(panel);
    Object.assign(state, { panel, input, counter, status });
  }

  function updateCounter() {
    if (!state.counter) return;
    const position = state.activeIndex >= 0 ? state.activeIndex + 1 : 0;
    state.counter.textContent = `${position}/${state.matches.length}${state.truncated ? "+" : ""}`;
    state.status.textContent = state.query && state.matches.length === 0 ? "No results" : "";
  }

  function scrollActiveIntoView() {
    const active = state.matches[state.activeIndex];
    if (!active) return;
    const target = active.mark || active.range.startContainer.parentElement;
    if (target && typeof target.scrollIntoView === "function") {
      target.scrollIntoView({ block: "center", inline: "nearest" });
    }
  }

  // ---- searching ----

  function liesInsidePanel(node) {
    return !!state.panel && (node === state.panel || state.panel.contains(node));
  }

  function batchTouchesOnlyPanel(records) {
    return records.every((record) => {
      if (liesInsidePanel(record.target)) return true;
      const changed = [...record.addedNodes, ...record.removedNodes];
      return changed.length > 0 && changed.every(liesInsidePanel);
    });
  }

  function observeDocument() {
    if (!document.body || typeof MutationObserver !== "function") return;
    if (!state.observer) {
      state.observer = new MutationObserver((records) => {
        if (!state.isOpen || !state.query || batchTouchesOnlyPanel(records)) return;
        scheduleSearch(state.query);
      });
    }
    state.observer.observe(document.body, { childList: true, characterData: true, subtree: true });
  }

  function stopObserving() {
    if (state.observer) state.observer.disconnect();
  }

  function cancelScheduledSearch() {
    if (state.searchTimer) clearTimeout(state.searchTimer);
    state.searchTimer = 0;
  }

  function scheduleSearch(query) {
    cancelScheduledSearch();
    state.searchTimer = setTimeout(() => {
      state.searchTimer = 0;
      runSearch(query);
    }, SEARCH_DEBOUNCE_MS);
  }

  function runSearch(query = state.query) {
    cancelScheduledSearch();
    state.query = String(query);
    // The search's own changes to the document must not schedule another search.
    stopObserving();
    try {
      clearHighlights();
      state.matches = [];
      state.activeIndex = -1;
      state.truncated = false;
      if (state.query) {
        const found = collectMatches(state.query);
        state.matches = found.matches;
        state.truncated = found.truncated;
        state.activeIndex = state.matches.length ? 0 : -1;
        applyHighlights();
      }
      updateCounter();
      scrollActiveIntoView();
    } finally {
      if (state.isOpen) observeDocument();
    }
    return getState();
  }

  function step(direction) {
    // Enter right after typing steps through the text in the field, not the one searched before
    // it: the search still waiting for its debounce runs first.
    if (state.input && state.input.value !== state.query) runSearch(state.input.value);
    const count = state.matches.length;
    if (count) {
      state.activeIndex = (state.activeIndex + direction + count) % count;
      updateActiveHighlight();
      updateCounter();
      scrollActiveIntoView();
    }
    return getState();
  }

  function next() {
    return step(1);
  }

  function previous() {
    return step(-1);
  }

  function open() {
    ensurePanel();
    state.panel.setAttribute("data-visible", "true");
    state.isOpen = true;
    observeDocument();
    // At once, not in a later frame: keys typed right after Ctrl+F belong in the field, and a
    // frame can be long in coming.
    const input = state.input;
    input.focus();
    input.select();
    if (input.value) return runSearch(input.value);
    updateCounter();
    return getState();
  }

  function close() {
    cancelScheduledSearch();
    state.isOpen = false;
    if (state.panel) {
      // WebKit keeps focus on an element that stops being rendered: without this the keys after
      // Escape would go to the hidden field instead of the page.
      if (state.panel.contains(document.activeElement)) document.activeElement.blur();
      state.panel.removeAttribute("data-visible");
    }
    clearHighlights();
    stopObserving();
    state.matches = [];
    state.activeIndex = -1;
    state.truncated = false;
    updateCounter();
    return getState();
  }

  function search(query) {
    query = query == null ? "" : String(query);
    if (state.input) state.input.value = query;
    return runSearch(query);
  }

  window.quorFind = { open, close, next, previous, search, getState, getFindShortcutAction };
  window.addEventListener("keydown", handleFindShortcut);
  // Registered at document start, the shortcut listener would run ahead of the window listeners
  // a site adds later, and open the panel over a find of the site's own that takes Ctrl+F on the
  // window. Each key moves it behind them before its bubble phase reaches the window: an engine
  // runs the listeners a target has when the phase reaches it.
  window.addEventListener(
    "keydown",
    () => {
      window.removeEventListener("keydown", handleFindShortcut);
      window.addEventListener("keydown", handleFindShortcut);
    },
    true,
  );
})();
