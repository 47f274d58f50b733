#!/usr/bin/env node
// Lints the page scripts as pages receive them, not file by file: the fragments of
// src/inject/page_events/ joined in file-name order (cmake/ConcatFiles.cmake), and each script of
// the window's list inside the closure that src/app/window/page_scripts.cpp puts around it. So an
// undefined name is one that no fragment of the same script declares, and a name that two
// fragments declare is refused as the page's engine would refuse it.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import globals from 'globals';

const root = fileURLToPath(new URL('..', import.meta.url));
const read = (path) => readFileSync(join(root, path), 'utf8');
const jsFiles = (folder) =>
  readdirSync(join(root, folder))
    .filter((name) => name.endsWith('.js'))
    .sort()
    .map((name) => `${folder}/${name}`);

// The enclosure of page_scripts.cpp's enclosed_page_script, on one line each side, so the lines
// of a report are those of the file.
const enclose = (source) =>
  '(function (quorInternals) {' +
  source +
  '\n})(window[Symbol.for("quor.internals")] || (window[Symbol.for("quor.internals")] = {}));\n';

const joined = (paths) =>
  paths.map((path) => {
    const text = read(path);
    return text.endsWith('\n') ? text : `${text}\n`;
  });

// Each entry: the name a report gives, the text as injected, and where its lines come from.
const scripts = [];
for (const path of jsFiles('src/inject')) {
  scripts.push({ name: path, text: enclose(read(path)), parts: [{ path, from: 1 }] });
}
{
  const fragments = jsFiles('src/inject/page_events');
  const texts = joined(fragments);
  const parts = [];
  let line = 1;
  fragments.forEach((path, i) => {
    parts.push({ path, from: line });
    line += texts[i].split('\n').length - 1;
  });
  // page_scripts.cpp declares the run's download mark at its start; kept on the first line here.
  const mark = 'const quorDownloadMark = "quor-download-lint"; ';
  scripts.push({ name: 'src/inject/page_events.js', text: enclose(mark + texts.join('')), parts });
}
// The shell's own scripts and the front-end asset run as they are, in the page's world or in the
// bridge's.
for (const path of [...jsFiles('src/shell/scripts'), ...jsFiles('dist')]) {
  scripts.push({ name: path, text: read(path), parts: [{ path, from: 1 }] });
}

const eslint = new ESLint({
  cwd: root,
  overrideConfigFile: true,
  overrideConfig: {
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: { ...globals.browser },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-undef': 'error',
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
      'no-redeclare': 'error',
    },
  },
});

// A line of an assembled script, as the file and line it came from.
const origin = (script, line) => {
  let part = script.parts[0];
  for (const candidate of script.parts) if (candidate.from <= line) part = candidate;
  return `${part.path}:${line - part.from + 1}`;
};

let problems = 0;
for (const script of scripts) {
  const [result] = await eslint.lintText(script.text);
  for (const message of result.messages) {
    problems += 1;
    const where = message.line ? origin(script, message.line) : script.name;
    console.error(`${where}: ${message.message} (${message.ruleId ?? 'parse'}; in ${script.name})`);
  }
}
if (problems) {
  console.error(`${problems} problem(s) in the page scripts`);
  process.exit(1);
}
console.log(`Page scripts: ${scripts.length} scripts as injected, no problems`);
