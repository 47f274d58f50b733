// The page scripts as the window builder installs them: the configuration script, then the ten
// scripts of src/inject in their fixed order, each for all frames or for the top frame only.
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const INJECT_DIR = join(REPO_ROOT, 'src', 'inject');

// Order and frames of the window builder; `when` reads the window options.
export const PAGE_SCRIPTS = [
    { name: 'link_helpers', frames: 'all' },
    { name: 'auth', frames: 'all' },
    { name: 'frame_links', frames: 'all' },
    { name: 'frame_keys', frames: 'all' },
    { name: 'inject_style', frames: 'top' },
    { name: 'find', frames: 'top', when: (config) => config.enable_find === true },
    { name: 'toast', frames: 'top' },
    { name: 'page_events', frames: 'top' },
    { name: 'site_styles', frames: 'top' },
    { name: 'theme_observer', frames: 'top' },
];

// Keys of the window options in the order the native writer emits them, with the values of the
// first window of the embedded quor.json (used when config/quor.json is not in the tree).
const WINDOW_KEYS = [
    ['url', 'https://example.com'], ['hide_title_bar', false], ['transparent_title_bar', false],
    ['hide_window_decorations', true], ['fullscreen', false], ['maximize', false],
    ['width', 1200], ['height', 780], ['resizable', true], ['url_type', 'web'],
    ['always_on_top', false], ['dark_mode', false], ['disabled_web_shortcuts', false],
    ['activation_shortcut', ''], ['hide_on_close', false], ['incognito', false],
    ['restore_last_url', true], ['password_autosave', false], ['title', null],
    ['enable_wasm', false], ['new_window', false], ['start_to_tray', false],
    ['force_internal_navigation', false], ['internal_url_regex', ''], ['enable_find', false],
    ['navigation_buttons', false], ['zoom', 100], ['min_width', 0], ['min_height', 0],
    ['ignore_certificate_errors', false],
];
const FLOAT_KEYS = new Set(['width', 'height', 'min_width', 'min_height']);

function embeddedFirstWindow() {
    const path = join(REPO_ROOT, 'config', 'quor.json');
    if (!existsSync(path)) return {};
    return JSON.parse(readFileSync(path, 'utf8')).windows?.[0] ?? {};
}

// The first window's options as the page receives them; `overrides` may add keys the writer does
// not know (a test of how scripts treat them), which are written after the thirty.
export function windowConfig(overrides = {}) {
    const embedded = embeddedFirstWindow();
    const config = {};
    for (const [key, fallback] of WINDOW_KEYS) config[key] = key in embedded ? embedded[key] : fallback;
    return { ...config, ...overrides };
}

function writeValue(key, value) {
    if (FLOAT_KEYS.has(key) && typeof value === 'number') {
        if (!Number.isFinite(value)) return 'null';
        return Number.isInteger(value) && Math.abs(value) < 1e16 ? `${value.toFixed(1)}` : String(value);
    }
    return JSON.stringify(value);
}

// JSON without whitespace, floats with a fractional part, like the native window-config writer.
export function writeWindowConfig(config) {
    return `{${Object.entries(config).map(([k, v]) => `${JSON.stringify(k)}:${writeValue(k, v)}`).join(',')}}`;
}

export function configurationScript(config) {
    return `window.quorConfig = ${writeWindowConfig(config)}; window.quorNativeDownloads = true;`;
}

// page_events is the fragments of src/inject/page_events joined in file-name order, each ending
// in a line feed, as the build assembles it.
function pageEventsSource(injectDir) {
    const dir = join(injectDir, 'page_events');
    if (!existsSync(dir)) return null;
    const fragments = readdirSync(dir).filter((name) => name.endsWith('.js')).sort();
    if (fragments.length === 0) return null;
    return fragments.map((name) => {
        const text = readFileSync(join(dir, name), 'utf8');
        return text.endsWith('\n') ? text : `${text}\n`;
    }).join('');
}

export function scriptSource(name, injectDir = INJECT_DIR) {
    if (name === 'page_events') return pageEventsSource(injectDir);
    const path = join(injectDir, `${name}.js`);
    return existsSync(path) ? readFileSync(path, 'utf8') : null;
}

// Each script in its own closure with the shared object, as the window builder encloses it
// (enclosed_page_script in src/app/window/page_scripts.cpp).
export const INTERNALS_KEY = 'quor.internals';
export function enclosedPageScript(source) {
    return `(function (quorInternals) {\n${source}\n})(window[Symbol.for("${INTERNALS_KEY}")] || `
        + `(window[Symbol.for("${INTERNALS_KEY}")] = {}));\n`;
}

// The run's download mark that page_scripts.cpp declares at the start of page_events; the page
// test host (WebKitGTK) declares its own, so tests match any mark of this form.
export const DOWNLOAD_MARK = `quor-download-${randomBytes(16).toString('hex')}`;
export const DOWNLOAD_MARK_PATTERN = 'quor-download-[0-9a-f]{32}';

// The scripts to install for a window configuration, in order; `only` restricts them to a set
// of names; `injectDir` replaces src/inject. Scripts whose file is not there yet are skipped.
export function pageScripts(config, only, injectDir = INJECT_DIR) {
    return PAGE_SCRIPTS
        .filter((script) => !only || only.includes(script.name))
        .filter((script) => !script.when || script.when(config))
        .map((script) => ({ ...script, source: scriptSource(script.name, injectDir) }))
        .map((script) => (script.name === 'page_events' && script.source !== null
            ? { ...script, source: `const quorDownloadMark = "${DOWNLOAD_MARK}";\n${script.source}` } : script))
        .filter((script) => script.source !== null)
        .map((script) => ({ ...script, source: enclosedPageScript(script.source) }));
}
