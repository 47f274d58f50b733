// The WebKitGTK engine of the page tests: a private X server and session bus, Debian's
// WebKitWebDriver, and the page-test host (tests/pages/host) whose web view gets the page scripts
// the way the application's windows do. One host per test file; each opened page sets the host's
// scripts up again and navigates.
//
// The test talks to the host over a control connection (JSON lines, see the host) and to its web
// view over WebDriver. The page object offers the part of Playwright's Page the tests use, so one
// test body runs in both engines. Every host but the test's sites reaches the host's network
// through the harness's proxy (proxy.mjs), where the test's routes answer as Playwright's do.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import net from 'node:net';
import { executable, startSession } from '../../e2e/harness/session.mjs';
import { asScript } from './page-fakes.mjs';
import { startProxy } from './proxy.mjs';
import { externalPage } from './routes.mjs';
import { ELEMENT_KEY, WebDriverError, WebDriverSession, chord, keyValue } from './webdriver.mjs';
import { waitFor } from '../../support/wait.mjs';

const HOST_NAME = 'quor-page-test-host';
const DEFAULT_VIEWPORT = { width: 1280, height: 720 };

// Stand-ins for what Chromium's DevTools protocol gives the other engine: the report function the
// fake shell posts through, console lines and uncaught errors of every frame, and the address of
// every document (for frame.url()).
export function installWebKitReports() {
    const handler = window.webkit.messageHandlers.quorHarness;
    const call = window.webkit.messageHandlers.quorHarnessCall;
    const post = (message) => handler.postMessage(JSON.stringify(message));
    const { parse } = JSON;
    // The fake shell's calls are answered as replies to their messages: an answer through a
    // script the host runs would end the page's transient activation (see the host).
    Object.defineProperty(window, '__quorHarnessReport', {
        value: (text) => {
            const message = parse(text);
            if (message.kind !== 'invoke') return handler.postMessage(text);
            return call.postMessage(text).then((outcome) => window.__quorHarness.settle(message.id, parse(outcome)));
        },
    });
    const textOf = (value) => {
        if (typeof value === 'string') return value;
        if (value instanceof Error) return String(value);
        try {
            return JSON.stringify(value) ?? String(value);
        } catch {
            return String(value);
        }
    };
    for (const [name, type] of [['log', 'log'], ['info', 'info'], ['warn', 'warning'], ['error', 'error'], ['debug', 'debug']]) {
        const original = console[name];
        console[name] = function (...args) {
            post({ kind: 'console', type, text: args.map(textOf).join(' '), origin: location.origin });
            return original.apply(this, args);
        };
    }
    const describe = (error) => (error instanceof Error ? `${error}\n${error.stack}` : `Uncaught ${textOf(error)}`);
    window.addEventListener('error', (event) => post({ kind: 'error', text: event.error ? describe(event.error) : event.message }));
    window.addEventListener('unhandledrejection', (event) => post({ kind: 'error', text: describe(event.reason) }));
    // Tells the harness that real input it sent through the X server has reached a document.
    for (const type of ['mousedown', 'mouseup', 'keydown', 'keyup']) {
        window.addEventListener(type, (event) => {
            if (event.isTrusted) post({ kind: 'input', type });
        }, true);
    }
    post({ kind: 'document', url: location.href, top: window.top === window });
}

// What Chromium's user-agent override gives navigator.platform; WebKitGTK has no setting for it.
// Runs first in every frame, so the page scripts see it from the start.
export function presentPlatform(platform) {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => platform, configurable: true, enumerable: true });
}

// Values cross WebDriver as JSON; undefined and the non-finite numbers are kept the way
// Playwright keeps them.
const MARK = '\u0000quor:';
// A value JSON cannot carry (a window, a cyclic object) comes back as undefined.
const ENCODE = `(value) => {
    try {
        return JSON.stringify(value, (key, v) => {
            if (v === undefined) return ${JSON.stringify(`${MARK}undefined`)};
            if (typeof v === 'number' && !Number.isFinite(v)) return ${JSON.stringify(MARK)} + String(v);
            return v;
        });
    } catch {
        return ${JSON.stringify(JSON.stringify(`${MARK}undefined`))};
    }
}`;
const SPECIAL = { undefined, NaN, Infinity: Infinity, '-Infinity': -Infinity };

function decode(text) {
    const revive = (value) => {
        if (typeof value === 'string' && value.startsWith(MARK)) return SPECIAL[value.slice(MARK.length)];
        if (Array.isArray(value)) return value.map(revive);
        if (value && typeof value === 'object') {
            for (const key of Object.keys(value)) value[key] = revive(value[key]);
        }
        return value;
    };
    return revive(JSON.parse(text));
}

function expressionOf(fn) {
    // A text is a script, as in Playwright: its completion value is the result.
    return typeof fn === 'function' ? `(${fn.toString()})` : `(() => (0, eval)(${JSON.stringify(fn)}))`;
}

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

async function waitForDriver(base, driver) {
    const exited = once(driver, 'exit').then(([code]) => { throw new Error(`WebKitWebDriver exited (${code})`); });
    await waitFor(() => Promise.race([
        fetch(`${base}/status`).then((r) => r.json()).then((s) => s.value?.ready === true, () => false),
        exited,
    ]), 'WebKitWebDriver to be ready', { timeout: 30000 });
}

// The control connection: numbered requests with their answers, and the host's events.
class Control {
    constructor(socket) {
        this.socket = socket;
        this.nextId = 0;
        this.waiting = new Map();
        this.listeners = new Set();
        let pending = '';
        socket.setEncoding('utf8');
        socket.on('data', (chunk) => {
            pending += chunk;
            let end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const message = JSON.parse(pending.slice(0, end));
                pending = pending.slice(end + 1);
                if ('id' in message) {
                    const waiter = this.waiting.get(message.id);
                    this.waiting.delete(message.id);
                    if (message.error) waiter?.reject(new Error(`page-test host: ${message.error}`));
                    else waiter?.resolve(message);
                } else {
                    for (const listener of this.listeners) listener(message);
                }
            }
        });
        socket.on('close', () => {
            for (const waiter of this.waiting.values()) waiter.reject(new Error('the page-test host went away'));
            this.waiting.clear();
        });
    }

    request(op, fields = {}) {
        const id = ++this.nextId;
        return new Promise((resolve, reject) => {
            this.waiting.set(id, { resolve, reject });
            this.socket.write(`${JSON.stringify({ id, op, ...fields })}\n`);
        });
    }
}

// One frame of the page: a path of iframe elements from the top document ([] is the top).
class Frame {
    constructor(page, path) {
        this.page = page;
        this.path = path;
    }

    evaluate(fn, arg) { return this.page.evaluateIn(this.path, fn, arg); }
    url() { return this.path.length === 0 ? this.page.url() : this.page.frameUrl(); }
    async waitForURL(target) {
        const matches = urlMatcher(target);
        await this.page.until(() => matches(this.url()), `the frame's address to be ${target}`);
    }
    addScriptTag({ content }) {
        return this.evaluate((source) => {
            const script = document.createElement('script');
            script.textContent = source;
            document.head.append(script);
        }, content);
    }
    locator(selector, options) { return new Locator(this.page, this.path, selector, options); }
    frameLocator(selector) { return new Frame(this.page, [...this.path, selector]); }
}

class Locator {
    constructor(page, path, selector, options = {}) {
        Object.assign(this, { page, path, selector, hasText: options.hasText });
    }

    // The element's box in the top document's viewport, scrolled into view first; null while the
    // element, or a frame on the way to it, is not there yet.
    async boundingBox() {
        try {
            return await this.box();
        } catch (error) {
            if (error instanceof WebDriverError && FRAME_NOT_READY.has(error.code)) return null;
            throw error;
        }
    }

    async box() {
        const box = await this.page.evaluateIn(this.path, ([selector, hasText]) => {
            // Playwright's "text=..." is the innermost element holding the text.
            const text = selector.startsWith('text=') ? selector.slice(5) : null;
            const candidates = text === null
                ? [...document.querySelectorAll(selector)]
                : [...document.body.querySelectorAll('*')].filter((el) => el.textContent.includes(text)
                    && ![...el.children].some((child) => child.textContent.includes(text)));
            const element = candidates.find((el) => hasText == null || el.textContent.includes(hasText));
            if (!element) return null;
            element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
            const r = element.getBoundingClientRect();
            return { x: r.x, y: r.y, width: r.width, height: r.height };
        }, [this.selector, this.hasText]);
        if (!box) return null;
        for (let depth = this.path.length; depth > 0; depth--) {
            const offset = await this.page.evaluateIn(this.path.slice(0, depth - 1), (selector) => {
                const frame = document.querySelector(selector);
                const r = frame.getBoundingClientRect();
                return { x: r.x + frame.clientLeft, y: r.y + frame.clientTop };
            }, this.path[depth - 1]);
            box.x += offset.x;
            box.y += offset.y;
        }
        return box;
    }

    async click(options = {}) {
        const box = await this.page.until(() => this.boundingBox(), `${this.selector} to be there`);
        await this.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, options);
    }

    locator(selector) { return new Locator(this.page, this.path, `${this.selector} ${selector}`); }
}

function urlMatcher(target) {
    if (typeof target === 'string') return (url) => url === target;
    if (target instanceof RegExp) return (url) => target.test(url);
    return (url) => target(new URL(url));
}

// What WebDriver answers while a frame or pop-up that still loads is not there yet (its element
// not parsed, the frame gone from under a switch, or its document replaced under a script).
const FRAME_NOT_READY = new Set(['no such element', 'no such frame', 'stale element reference']);

// X's numbers of the mouse buttons, and xdotool's names of the modifier keys.
const X_BUTTONS = { left: 1, middle: 2, right: 3 };
const X_MODIFIERS = { Control: 'ctrl', Shift: 'shift', Alt: 'alt', Meta: 'super' };
// X's names of Playwright's other keys that a test holds.
const X_KEYS = {
    ...X_MODIFIERS,
    ArrowLeft: 'Left', ArrowUp: 'Up', ArrowRight: 'Right', ArrowDown: 'Down',
    BracketLeft: 'bracketleft', BracketRight: 'bracketright', Equal: 'equal', Minus: 'minus',
    Enter: 'Return', Escape: 'Escape', Tab: 'Tab',
};

function xKey(name) {
    if (name in X_KEYS) return X_KEYS[name];
    if (/^[a-z0-9]$/.test(name)) return name;
    throw new Error(`no X key for "${name}"`);
}

// A held key repeats only when the test presses it again: the X server repeats no key until
// then (xset r off), and then repeats that one at once and every KEY_REPEAT_INTERVAL_MS until
// its release. The test's next step after a repeat has that long to come.
const KEY_REPEAT_INTERVAL_MS = 2000;

function xdotool(env, args) {
    return x11('xdotool', env, args);
}

function x11(command, env, args) {
    return new Promise((resolve, reject) => {
        execFile(command, args, { env }, (error) => (error ? reject(error) : resolve()));
    });
}

// A pop-up's page: scripts run in its top document through WebDriver.
class WebKitPopup {
    constructor(page, handle) {
        this.page = page;
        this.handle = handle;
    }

    evaluate(fn, arg) { return this.page.evaluateIn([], fn, arg, this.handle); }

    // Until the page the pop-up was opened on has loaded: a pop-up starts on a blank document
    // that its first navigation replaces, maybe under a script that was asking.
    waitForLoadState() {
        const loaded = async () => {
            try {
                return await this.evaluate(() => document.readyState === 'complete' && location.href !== 'about:blank');
            } catch (error) {
                if (error instanceof WebDriverError && FRAME_NOT_READY.has(error.code)) return false;
                throw error;
            }
        };
        return this.page.until(loaded, 'the pop-up to load', 30000);
    }
}

class WebKitPage {
    constructor(engine) {
        this.engine = engine;
        this.driver = engine.driver;
        this.current = [];
        this.currentUrl = 'about:blank';
        this.childUrl = null;
        this.inputs = { mousedown: 0, mouseup: 0, keydown: 0, keyup: 0 };
        this.popups = new Set();
        const page = this;
        this.keyboard = {
            press: (combination) => {
                if (combination === 'Escape') return page.xKeys(['Escape'], 1);
                const parts = chord(combination);
                const last = parts.at(-1);
                // A capital letter without Shift is what Caps Lock gives; WebKitGTK's automation
                // turns it into a small one as soon as Control is held.
                if (/^[A-Z]$/.test(last) && !parts.includes('Shift')) {
                    const keys = [...parts.slice(0, -1).map((name) => X_MODIFIERS[name]), last.toLowerCase()].join('+');
                    return page.xKeys(['Caps_Lock', keys, 'Caps_Lock'], parts.length + 2);
                }
                const keys = chord(combination).map(keyValue);
                return page.keys([...keys.map((value) => ({ type: 'keyDown', value })),
                    ...keys.reverse().map((value) => ({ type: 'keyUp', value }))]);
            },
            down: (key) => page.xKeyDown(key),
            up: (key) => page.xKeyUp(key),
            type: (text) => page.keys([...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }])),
        };
        this.mouse = {
            click: (x, y, options = {}) => page.pointer(x, y, options.button, options.clickCount ?? 1, options.modifiers),
            dblclick: (x, y, options = {}) => page.pointer(x, y, options.button, 2, options.modifiers),
        };
    }

    async toFrame(path) {
        if (path.length === this.current.length && path.every((s, i) => s === this.current[i])) return;
        await this.driver.switchToFrame(null);
        this.current = [];
        for (const selector of path) {
            const element = await this.driver.find(selector);
            await this.driver.switchToFrame(element);
            this.current.push(selector);
        }
    }

    // The top document through the host (a navigation the script starts does not stop it, as it
    // stops a WebDriver script); frames and pop-ups (`popup`: its window handle) through WebDriver.
    async evaluateIn(path, fn, arg, popup = null) {
        const argument = arg === undefined ? 'undefined' : `JSON.parse(${JSON.stringify(JSON.stringify(arg))})`;
        const run = `const encode = ${ENCODE};
return Promise.resolve().then(() => ${expressionOf(fn)}(${argument})).then(
    (value) => ({ value: encode(value) }),
    (error) => ({ error: error instanceof Error ? error.name + ': ' + error.message + '\\n' + error.stack : String(error) }))`;
        let outcome;
        if (popup) {
            outcome = await this.inWindow(popup, () => this.driver.executeAsync(`const done = arguments[0];\n${run}.then(done);`));
            await this.reported();
        } else if (path.length === 0) {
            const reply = await this.engine.control.request('call', { body: `${run}.then(JSON.stringify);` });
            outcome = JSON.parse(reply.value);
        } else {
            await this.toFrame(path);
            outcome = await this.driver.executeAsync(`const done = arguments[0];\n${run}.then(done);`);
            await this.reported();
        }
        if (outcome && 'error' in outcome) throw new Error(`evaluate: ${outcome.error}`);
        return outcome.value === undefined ? undefined : decode(outcome.value);
    }

    evaluate(fn, arg) { return this.evaluateIn([], fn, arg); }

    // Runs `step` with WebDriver on the top document of another window, then comes back to the
    // page's own.
    async inWindow(handle, step) {
        await this.driver.switchToWindow(handle);
        this.current = [];
        try {
            return await step();
        } finally {
            await this.driver.switchToWindow(this.engine.window);
        }
    }

    // A window a script of the page opened, once WebDriver knows it; as Playwright's context
    // event 'page'.
    async popup({ timeout = 10000 } = {}) {
        const handle = await this.until(async () => (await this.driver.windowHandles())
            .find((h) => h !== this.engine.window && !this.popups.has(h)), 'a pop-up', timeout);
        this.popups.add(handle);
        return new WebKitPopup(this, handle);
    }

    // Closes every window but the host's own, as closing Playwright's context closes its pop-ups:
    // a window left over (by a case that failed, too) would lie over the host's and take the
    // next page's clicks.
    async closePopups() {
        for (const handle of await this.driver.windowHandles()) {
            if (handle !== this.engine.window) await this.inWindow(handle, () => this.driver.closeWindow());
        }
        this.popups.clear();
    }

    until(condition, what, timeout = 10000) {
        return waitFor(condition, what, { timeout, interval: 30 });
    }

    waitForFunction(fn, arg, { timeout = 10000 } = {}) {
        return this.until(() => this.evaluate(fn, arg), fn.toString(), timeout);
    }

    url() { return this.currentUrl; }
    frameUrl() { return this.childUrl; }
    waitForURL(target) { return new Frame(this, []).waitForURL(target); }

    // [top, then each iframe of the top document]; deeper frames through frameLocator.
    frames() {
        const page = this;
        return new Proxy([], {
            get(target, key) {
                if (key === '0') return new Frame(page, []);
                if (typeof key === 'string' && /^[1-9]\d*$/.test(key)) return new Frame(page, [`iframe:nth-of-type(${key})`]);
                return Reflect.get(target, key);
            },
        });
    }

    mainFrame() { return new Frame(this, []); }
    locator(selector, options) { return new Locator(this, [], selector, options); }
    frameLocator(selector) { return new Frame(this, [selector]); }
    click(selector, options) { return this.locator(selector).click(options); }
    focus(selector) { return this.evaluate((s) => document.querySelector(s).focus(), selector); }
    async fill(selector, value) {
        await this.evaluate(([s, text]) => {
            const field = document.querySelector(s);
            field.focus();
            field.value = text;
            field.dispatchEvent(new Event('input', { bubbles: true }));
            field.dispatchEvent(new Event('change', { bubbles: true }));
        }, [selector, value]);
    }
    addScriptTag(options) { return new Frame(this, []).addScriptTag(options); }

    // WebDriver answers a navigation at once (the session loads nothing for the test, see
    // launchWebKit): these wait for the page's load themselves, as Playwright's do.
    async goto(url) {
        const loads = this.engine.loads.length;
        await this.toFrame([]);
        await this.driver.navigate(url);
        await this.loaded(loads, (loaded) => loaded === url || loaded.startsWith(url), url);
    }

    async reload() {
        const loads = this.engine.loads.length;
        await this.toFrame([]);
        await this.driver.refresh();
        await this.loaded(loads, () => true, 'the page');
    }

    // Until a load the host reported after the first `since` ones ends on an address that matches.
    loaded(since, matches, what) {
        return this.until(() => this.engine.loads.slice(since).some(matches), `${what} to load`, 30000);
    }

    emulateMedia({ colorScheme }) {
        return this.engine.control.request('view', { dark: colorScheme === 'dark' });
    }

    // As Chromium's page does: `listener` gets each download the host reports from now on.
    on(name, listener) {
        if (name !== 'download') throw new Error(`on('${name}') is not in the WebKitGTK page`);
        this.engine.control.listeners.add((message) => {
            if (message.event !== 'download') return;
            listener({ url: () => message.url, suggestedFilename: () => message.suggestedFilename });
        });
    }

    waitForEvent(name, { timeout = 10000 } = {}) {
        if (name !== 'download') throw new Error(`waitForEvent('${name}') is not in the WebKitGTK page`);
        const { listeners } = this.engine.control;
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                listeners.delete(listener);
                reject(new Error(`no ${name} within ${timeout} ms`));
            }, timeout);
            const listener = (message) => {
                if (message.event !== 'download') return;
                listeners.delete(listener);
                clearTimeout(timer);
                resolve({ url: () => message.url, suggestedFilename: () => message.suggestedFilename });
            };
            listeners.add(listener);
        });
    }

    async screenshot() {
        await this.toFrame([]);
        return this.driver.screenshot();
    }

    // Reports reach the test over the host, not over WebDriver: a round trip through the host
    // after each step brings every report the step caused, as Chromium's binding does.
    reported() {
        return this.engine.control.request('ping');
    }

    async keys(actions) {
        await this.driver.perform([{ type: 'key', id: 'keyboard', actions }]);
        await this.reported();
    }

    // Clicks go through the X server as a user's would. WebKitGTK's automation holds a click
    // while the page still loads (a test may click in a frame whose click the top page's load
    // waits for), and releases every button as the primary one, which turns a right click into
    // a click.
    async pointer(x, y, button = 'left', count = 1, modifiers = []) {
        const origin = await this.engine.control.request('origin');
        const held = modifiers.map((name) => X_MODIFIERS[name] ?? name.toLowerCase());
        const env = this.engine.session.env;
        await xdotool(env, [
            ...held.flatMap((key) => ['keydown', key]),
            'mousemove', String(Math.round(origin.x + x)), String(Math.round(origin.y + y)),
        ]);
        if (button === 'left') await this.xClicks(count);
        else await this.xSlowClicks(button, count);
        if (held.length) await xdotool(env, held.flatMap((key) => ['keyup', key]));
        await this.reported();
    }

    // Primary clicks in one go, so that two are a double click.
    async xClicks(count) {
        const released = this.inputs.mouseup + count;
        await xdotool(this.engine.session.env, ['click', '--repeat', String(count), '--delay', '30', String(X_BUTTONS.left)]);
        await this.until(() => this.inputs.mouseup >= released, 'the clicks to reach the page');
    }

    // Some keys go through the X server. Escape: once the view has asked for its own context
    // menu, WebKitGTK's automation keeps every later Escape press to itself (only the release
    // reaches the page), as if to close that menu. `releases`: how many key releases the page
    // sees for the whole sequence.
    async xKeys(keys, releases) {
        const expected = this.inputs.keyup + releases;
        await xdotool(this.engine.session.env, keys.flatMap((key) => ['key', key]));
        await this.until(() => this.inputs.keyup >= expected, `${keys.join(' ')} to reach the page`);
        await this.reported();
    }

    // Keys a test holds go through the X server, which repeats them as a keyboard does: a second
    // press of a held key waits for the X server's next repeat of it (WebDriver and XTest both
    // drop a second press of a key that is down). The first of these turns repeating on and
    // presses the key again, which starts the X server's repeat without a press of its own.
    async xKeyDown(name) {
        const { env } = this.engine.session;
        const keys = this.engine.keys;
        const key = xKey(name);
        const pressed = this.inputs.keydown + 1;
        if (!keys.held.has(key)) {
            keys.held.add(key);
            await xdotool(env, ['keydown', key]);
        } else if (keys.repeating !== key) {
            keys.repeating = key;
            await x11('xset', env, ['r', 'on']);
            await xdotool(env, ['keydown', key]);
        }
        await this.until(() => this.inputs.keydown >= pressed, `${name} to go down in the page`);
        await this.reported();
    }

    async xKeyUp(name) {
        const key = xKey(name);
        const released = this.inputs.keyup + 1;
        await this.engine.releaseKey(key);
        await this.until(() => this.inputs.keyup >= released, `${name} to come up in the page`);
        await this.reported();
    }

    // Each release of another button waits until its press has reached the page and the web
    // view has answered a round trip after it: WebKitGTK drops a release that comes while it
    // still prepares its own menu for the press.
    async xSlowClicks(button, count) {
        const code = String(X_BUTTONS[button]);
        const env = this.engine.session.env;
        for (let i = 0; i < count; i++) {
            const pressed = this.inputs.mousedown + 1;
            const released = this.inputs.mouseup + 1;
            await xdotool(env, ['mousedown', code]);
            await this.until(() => this.inputs.mousedown >= pressed, `the ${button} button's press to reach the page`);
            await this.reported();
            await xdotool(env, ['mouseup', code]);
            await this.until(() => this.inputs.mouseup >= released, `the ${button} button's release to reach the page`);
        }
    }
}

// `routes`: the test's answers to the page's requests (routes.mjs); the hosts they leave get the
// page naming their address.
export async function launchWebKit(routes) {
    const proxy = await startProxy((url, request, response) => {
        if (routes.answer(url, request, response)) return;
        response.writeHead(200, { 'content-type': 'text/html' });
        response.end(externalPage(url.href));
    });
    const session = await startSession({ xvfbArgs: ['-ardelay', '1', '-arinterval', String(KEY_REPEAT_INTERVAL_MS)] });
    await x11('xset', session.env, ['r', 'off']);
    const controlServer = net.createServer();
    controlServer.listen(0, '127.0.0.1');
    await once(controlServer, 'listening');
    const connected = once(controlServer, 'connection');

    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: session.env, stdio: ['ignore', 'ignore', 'inherit'] });
    const base = `http://127.0.0.1:${port}`;
    await waitForDriver(base, driver);
    // Page load strategy "none": WebDriver holds every command while the page loads, and a test
    // may need to act in a frame of a page whose load waits for that very act.
    const webdriver = await WebDriverSession.create(base, {
        browserName: HOST_NAME,
        pageLoadStrategy: 'none',
        'webkitgtk:browserOptions': {
            binary: executable(HOST_NAME),
            args: ['--automation', `--control=${controlServer.address().port}`, `--proxy=${proxy.port}`],
        },
    });
    await webdriver.setTimeouts({ script: 30000, pageLoad: 30000 });
    const [socket] = await connected;
    const control = new Control(socket);
    // The host's own window; pop-ups come and go beside it.
    const window = await webdriver.windowHandle();
    // Every address the view finished loading, in order (see WebKitPage.goto).
    const loads = [];
    control.listeners.add((message) => {
        if (message.event === 'load') loads.push(message.url);
    });
    const engine = {
        name: 'webkitgtk',
        session,
        driver: webdriver,
        control,
        loads,
        window,
        routes,
        // The keys held down in the X server, and the one it repeats.
        keys: { held: new Set(), repeating: null },
        async releaseKey(key) {
            this.keys.held.delete(key);
            await xdotool(session.env, ['keyup', key]);
            if (this.keys.repeating !== key) return;
            this.keys.repeating = null;
            await x11('xset', session.env, ['r', 'off']);
        },
        async close() {
            await webdriver.delete().catch(() => {});
            socket.destroy();
            controlServer.close();
            const ended = once(driver, 'exit');
            driver.kill('SIGTERM');
            await ended;
            await session.close();
            await proxy.close();
        },
    };
    return engine;
}

// Opens one page in the host: its scripts first (`before` runs in every frame ahead of the page
// scripts), then the address. `onReport` gets every report of the page, and a function that
// answers it when it is one of the fake shell's calls.
export async function openWebKitPage(engine, { before, config, sources, enableFind, options, onReport }) {
    // The host has one view, so a new page ends the last one: a case that failed before closing
    // its page would otherwise leave that page's listener answering this page's commands by the
    // old case's answers, and its routes serving this page.
    engine.closePage?.();
    const page = new WebKitPage(engine);
    const viewport = options.viewport ?? DEFAULT_VIEWPORT;
    const setup = (fields) => engine.control.request('setup', {
        before: [], config: '{}', sources: {}, enableFind: false,
        languages: [options.locale ?? 'en-US'],
        dark: options.colorScheme === 'dark',
        userAgent: null,
        clipboard: false,
        width: viewport.width,
        height: viewport.height,
        ...fields,
    });
    // A blank document without scripts between pages, so nothing of the last page reports into
    // this one.
    await setup({});
    await page.closePopups();
    // Keys a case that failed left down.
    for (const key of [...engine.keys.held]) await engine.releaseKey(key);
    await engine.driver.switchToFrame(null);
    await page.goto('about:blank');
    await page.reported();
    await engine.control.request('clear');
    const scripts = { before: [`(${installWebKitReports.toString()})();`, ...before], config, sources, enableFind };
    const { installed } = await setup(scripts);
    let platformShown = false;
    const listener = (message) => {
        if (message.event === 'url') page.currentUrl = message.url;
        if (message.event !== 'report') return;
        const report = JSON.parse(message.payload);
        if (report.kind === 'input') {
            page.inputs[report.type] += 1;
            return;
        }
        if (report.kind === 'document') {
            if (!report.top) page.childUrl = report.url;
            return;
        }
        onReport(report, (outcome) => engine.control.request('reply', { reply: message.reply, value: JSON.stringify(outcome) }));
    };
    engine.control.listeners.add(listener);
    // Once only: a page that a later one already ended must not clear that page's routes.
    const closePage = () => {
        if (engine.closePage !== closePage) return;
        engine.closePage = null;
        engine.control.listeners.delete(listener);
        engine.routes.clear();
    };
    engine.closePage = closePage;
    return {
        page,
        installed,
        flush: () => page.reported(),
        // A platform goes in ahead of every other script of the next load, until a user agent
        // without one.
        setUserAgent: async (userAgent, { platform } = {}) => {
            if (platform === undefined && !platformShown) return engine.control.request('view', { userAgent });
            platformShown = platform !== undefined;
            const shown = platformShown ? [asScript(presentPlatform, platform)] : [];
            return setup({ ...scripts, before: [...shown, ...scripts.before], userAgent });
        },
        context: {
            route: (match, handler) => engine.routes.add(match, handler),
            grantPermissions: (permissions) => engine.control.request('view', {
                clipboard: permissions.some((p) => p.startsWith('clipboard')),
            }),
            waitForEvent: (name, options) => {
                if (name !== 'page') throw new Error(`context.waitForEvent('${name}') is not in the WebKitGTK page`);
                return page.popup(options);
            },
        },
        close: async () => {
            closePage();
            await page.closePopups();
        },
    };
}

export { ELEMENT_KEY };
