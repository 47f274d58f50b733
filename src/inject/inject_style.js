// One page-wide way for the later page scripts to add CSS: an ordinary style element, so the
// document's cascade order holds, and a constructable sheet adopted by the document when the
// page's content security policy blocks inline styles. A second copy in the same document leaves
// the first installation in place.
(function () {
  "use strict";

  if (typeof quorInternals.injectStyle === "function") return;

  // Only sheets made by the fallback; ids of style elements are found through the document.
  const adoptedSheetsById = new Map();

  function isHexDigit(code) {
    return (code >= 48 && code <= 57) || (code >= 65 && code <= 70) || (code >= 97 && code <= 102);
  }

  // Length of the escape starting at the backslash at `at`, or 0 when there is none there.
  function escapeLength(css, at) {
    if (css.charCodeAt(at) !== 92 || at + 1 >= css.length) return 0;
    let end = at + 1;
    while (end < css.length && end - at <= 6 && isHexDigit(css.charCodeAt(end))) end++;
    if (end > at + 1) {
      const next = css[end];
      if (next === "\t" || next === "\n" || next === "\f" || next === "\r" || next === " ") end++;
      return end - at;
    }
    const next = css[at + 1];
    return next === "\n" || next === "\r" || next === "\f" ? 0 : 2;
  }

  // Length of the quoted string starting at `at`, or 0 when it is not closed.
  function stringLength(css, at) {
    const quote = css[at];
    let end = at + 1;
    while (end < css.length) {
      const ch = css[end];
      if (ch === quote) return end + 1 - at;
      if (ch === "\\") {
        if (end + 1 >= css.length) return 0;
        end += 2;
      } else {
        end++;
      }
    }
    return 0;
  }

  function isNameCode(code) {
    return (
      code === 45 ||
      code === 95 ||
      (code >= 48 && code <= 57) ||
      (code >= 65 && code <= 90) ||
      (code >= 97 && code <= 122) ||
      code >= 0x80
    );
  }

  function decodeEscape(escape) {
    let hexEnd = 1;
    while (hexEnd < escape.length && hexEnd <= 6 && isHexDigit(escape.charCodeAt(hexEnd))) hexEnd++;
    if (hexEnd === 1) return escape.slice(1);
    const codePoint = parseInt(escape.slice(1, hexEnd), 16);
    return codePoint === 0 || codePoint > 0x10ffff ? "\ufffd" : String.fromCodePoint(codePoint);
  }

  // Scans left to right for comments, strings, escapes and at-keywords, in that order of
  // precedence at each position, so an @import inside a comment or a string is not a rule.
  function containsImport(css) {
    css = String(css);
    let at = 0;
    while (at < css.length) {
      const ch = css[at];
      if (ch === "/" && css[at + 1] === "*") {
        const close = css.indexOf("*/", at + 2);
        if (close < 0) return false;
        at = close + 2;
        continue;
      }
      if (ch === '"' || ch === "'") {
        const length = stringLength(css, at);
        if (length) {
          at += length;
          continue;
        }
      }
      if (ch === "\\") {
        const length = escapeLength(css, at);
        if (length) {
          at += length;
          continue;
        }
      }
      if (ch === "@") {
        let end = at + 1;
        let name = "";
        while (end < css.length) {
          if (isNameCode(css.charCodeAt(end))) {
            name += css[end];
            end++;
            continue;
          }
          const length = escapeLength(css, end);
          if (!length) break;
          name += decodeEscape(css.slice(end, end + length));
          end += length;
        }
        if (end > at + 1) {
          if (name.toLowerCase() === "import") return true;
          at = end;
          continue;
        }
      }
      at++;
    }
    return false;
  }

  // A constructable sheet drops @import rules without a word, so CSS with imports keeps the
  // blocked element path, where the imports stay subject to the page's policy.
  function injectWithAdoptedStyleSheet(css, id) {
    if (typeof window.CSSStyleSheet !== "function") return null;
    if (!("adoptedStyleSheets" in document)) return null;
    if (containsImport(css)) return null;
    try {
      const current = Array.from(document.adoptedStyleSheets);
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(css);
      document.adoptedStyleSheets = current.concat(sheet);
      if (!Array.from(document.adoptedStyleSheets).includes(sheet)) return null;
      if (id) adoptedSheetsById.set(id, sheet);
      return sheet;
    } catch (_) {
      return null;
    }
  }

  function findInjected(id) {
    const element = document.getElementById(id);
    if (element) return element;
    const sheet = adoptedSheetsById.get(id);
    if (!sheet) return null;
    try {
      if (Array.from(document.adoptedStyleSheets).includes(sheet)) return sheet;
    } catch (_) {
      // Unreadable adopted sheets: inject again.
    }
    adoptedSheetsById.delete(id);
    return null;
  }

  function injectStyle(css, id) {
    id = typeof id === "string" ? id : "";
    if (id) {
      const existing = findInjected(id);
      if (existing) return existing;
    }
    const style = document.createElement("style");
    if (id) style.id = id;
    style.textContent = css;
    const parent = document.head || document.body || document.documentElement;
    if (parent) parent.appendChild(style);
    // No sheet: the page's policy blocked the inline style (or nothing could hold it).
    if (style.sheet) return style;
    const sheet = injectWithAdoptedStyleSheet(css, id);
    if (!sheet) return style;
    style.remove();
    return sheet;
  }

  quorInternals.injectStyle = injectStyle;
  // Published for pages under this name, as an ordinary (configurable) property of the window, so
  // a site's own declaration of the same name still runs.
  window.__QUOR_INJECT_STYLE__ = injectStyle;
})();
