// Page-script test harness: Debian's chromium (headless, through playwright-core), two local
// origins, and the page scripts installed at document start exactly as the window builder does.
//
//   import { startHarness, html } from './harness/index.mjs';
//   const h = await startHarness();                  // once per test file (before); h.close() after
//   h.a.serve('/index.html', html('<a href="https://other.example/">x</a>'));   // origin A
//   h.b.serve('/frame.html', html('...'));           // origin B (another port, another origin)
//   const qp = await h.open(h.a.url('/index.html'), {
//       config: { new_window: true },    // window options over the defaults (embedded first window,
//                                        // `url` = origin A); written like the native writer
//       answers: { download_file: 'refuse' },   // per command: { value }, { error: 'text' },
//                                        // 'refuse' (the shell's ACL refusal), 'never' (stays
//                                        // pending), or (args, call) => answer, may be async;
//                                        // unlisted commands answer { value: null }
//       shell: false,                    // no window.quorShell at all (default: the fake, in the
//                                        // top document only, like the shell's own)
//       fullscreen: false,               // what currentWindow.isFullscreen() answers first
//       clock: Date.UTC(2024, 4, 6, 7, 8, 9, 123),   // freeze Date; timers fire on qp.tick(ms)
//       scripts: ['link_helpers'],       // only these page scripts (default: all that exist)
//       engine: 'webkitgtk',             // outside a case: the engine to open it in (a bench)
//       injectDir: '/path',              // read the scripts from there instead of src/inject
//       locale: 'zh-CN', colorScheme: 'dark', viewport: { width: 800, height: 600 },
//   });
//   await qp.context.route((url) => true, (route) => route.fulfill({ contentType: 'text/html', body }));
//                                        // answers the page's requests instead of its sites
//   await qp.page.click('a');
//   qp.invokes      // [{ name, args, frame }] every invoke, in order (frame = the caller's URL)
//   qp.windowCalls  // [{ op, args, frame }] currentWindow.close/startDragging/isFullscreen/setFullscreen
//   qp.console      // [{ type, text, origin }] console lines of every frame (type: log, error, warning...)
//   qp.errors       // uncaught exceptions, as texts
//   qp.answers      // the answers map, changeable while the page runs
//   await qp.waitFor(() => qp.invokes.find(...))   // polls a condition on these records
//   await qp.flush()    // round trip to the page: every report it sent before is recorded
//   await qp.tick(1000)                            // advances the fake clock in every frame
//   await qp.close()
//
// Requests to any host other than 127.0.0.1 are answered with a small page naming the URL, so a
// link the web view follows to "another site" lands somewhere observable (qp.page.url()).
// Order of document-start scripts in every frame: fake clock, fake shell (top), configuration script,
// then the page scripts in the window builder's order; the top-frame ones run in the top frame
// only (see runTopFrameScripts in page-fakes.mjs for how, and its one quirk).
import { test as nodeTest } from 'node:test';
import { launchChromium } from './browser.mjs';
import { asScript, installFakeClock, installFakeShell, runTopFrameScripts } from './page-fakes.mjs';
import { configurationScript, pageScripts, scriptSource, windowConfig, writeWindowConfig } from './scripts.mjs';
import { startServer } from './server.mjs';
import { DIFFERENCES } from './differences.mjs';
import { Routes, externalPage, isTestSite } from './routes.mjs';
import { launchWebKit, openWebKitPage } from './webkit.mjs';
import { waitFor } from '../../support/wait.mjs';

export { windowConfig, writeWindowConfig, PAGE_SCRIPTS } from './scripts.mjs';

const REPORT_BINDING = '__quorHarnessReport';

export function html(body, head = '') {
    return `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
}

export const aclRefusal = (name) => `Command ${name} not allowed by ACL`;

function outcomeOf(answer, name) {
    if (answer === 'refuse') return { error: aclRefusal(name) };
    if (answer === 'never') return null;
    if (answer && typeof answer === 'object' && ('error' in answer || 'value' in answer)) return answer;
    return { value: answer === undefined ? null : answer };
}

function consoleText(args) {
    return args.map((arg) => {
        if ('value' in arg) return typeof arg.value === 'string' ? arg.value : JSON.stringify(arg.value);
        return arg.unserializableValue ?? arg.description ?? arg.type;
    }).join(' ');
}

// Chromium: the document-start scripts through the DevTools protocol, reports through a binding.
async function openChromiumPage(browser, options, documentStart, record) {
    const context = await browser.newContext({
        locale: options.locale,
        colorScheme: options.colorScheme,
        viewport: options.viewport,
    });
    await context.route((target) => !isTestSite(target), (route) => route.fulfill({
        status: 200,
        contentType: 'text/html',
        body: externalPage(route.request().url()),
    }));
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    const origins = new Map();
    cdp.on('Runtime.executionContextCreated', ({ context: ctx }) => origins.set(ctx.id, ctx.origin));
    cdp.on('Runtime.consoleAPICalled', (event) => {
        record({
            kind: 'console', type: event.type, text: consoleText(event.args), origin: origins.get(event.executionContextId),
        });
    });
    cdp.on('Runtime.exceptionThrown', ({ exceptionDetails: details }) => {
        record({ kind: 'error', text: details.exception?.description ?? details.text });
    });
    cdp.on('Runtime.bindingCalled', (event) => {
        if (event.name !== REPORT_BINDING) return;
        const message = JSON.parse(event.payload);
        record(message, (outcome) => cdp.send('Runtime.evaluate', {
            expression: `window.__quorHarness.settle(${message.id}, ${JSON.stringify(outcome)})`,
            contextId: event.executionContextId,
        }));
    });
    await cdp.send('Runtime.enable');
    await cdp.send('Page.enable');
    await cdp.send('Runtime.addBinding', { name: REPORT_BINDING });
    for (const source of documentStart.all) {
        await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
    }
    if (documentStart.top.length) {
        await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: asScript(runTopFrameScripts, documentStart.top) });
    }
    return {
        page, context, cdp,
        setUserAgent: (userAgent, { platform, userAgentMetadata } = {}) => cdp.send('Emulation.setUserAgentOverride', {
            userAgent, platform, userAgentMetadata,
        }),
        flush: async () => {
            await cdp.send('Runtime.evaluate', { expression: '0' });
            await new Promise((resolve) => setImmediate(resolve));
        },
        close: () => context.close(),
    };
}

async function openQuorPage(engine, servers, url, options) {
    // The last page's routes go with it, also when its case failed before closing it.
    servers.routes.clear();
    const qp = {
        engine: engine.name,
        invokes: [], windowCalls: [], console: [], errors: [],
        answers: { ...(options.answers ?? {}) },
        config: windowConfig({ url: servers.a.origin, ...(options.config ?? {}) }),
    };
    // Every report of the page: console lines, uncaught errors, and the fake shell's calls, which
    // are answered through `settle` (in the calling document).
    const record = async (message, settle) => {
        if (message.kind === 'console') {
            qp.console.push({ type: message.type, text: message.text, origin: message.origin });
            return;
        }
        if (message.kind === 'error') {
            qp.errors.push(message.text);
            return;
        }
        if (message.kind === 'window') {
            qp.windowCalls.push({ op: message.op, args: message.args, frame: message.frame });
            return;
        }
        const call = { name: message.name, args: message.args, frame: message.frame };
        qp.invokes.push(call);
        let answer = qp.answers[message.name];
        if (typeof answer === 'function') answer = await answer(message.args, call);
        const outcome = outcomeOf(answer, message.name);
        if (outcome === null) return;
        await settle(outcome).catch(() => {}); // the calling document may be gone
    };

    const stubs = [];
    if (options.clock !== undefined) stubs.push(asScript(installFakeClock, new Date(options.clock).getTime()));
    if (options.shell !== false) {
        stubs.push(asScript(installFakeShell, REPORT_BINDING, { fullscreen: options.fullscreen === true }));
    }
    const scripts = pageScripts(qp.config, options.scripts, options.injectDir);
    qp.installed = scripts.map((s) => s.name);

    let opened;
    if (engine.name === 'chromium') {
        const labelled = (script) => `${script.source}\n//# sourceURL=quor-inject/${script.name}.js`;
        opened = await openChromiumPage(engine.browser, options, {
            all: [...stubs, configurationScript(qp.config), ...scripts.filter((s) => s.frames === 'all').map(labelled)],
            top: scripts.filter((s) => s.frames === 'top').map(labelled),
        }, record);
    } else {
        opened = await openWebKitPage(engine, {
            before: stubs,
            config: writeWindowConfig(qp.config),
            // the host encloses them as the window builder does
            sources: Object.fromEntries(scripts.map((s) => [`src/inject/${s.name}.js`, scriptSource(s.name, options.injectDir)])),
            enableFind: qp.config.enable_find === true,
            options,
            onReport: record,
        });
        qp.installed = opened.installed.map((resource) => resource.replace(/^src\/inject\/(.*)\.js$/, '$1'));
    }
    Object.assign(qp, { page: opened.page, context: opened.context, cdp: opened.cdp });

    qp.waitFor = (condition, { timeout = 10000, interval = 20 } = {}) =>
        waitFor(condition, String(condition), { timeout, interval });
    qp.flush = opened.flush;
    // The user agent of the next load, and optionally the platform it claims: { platform } for
    // navigator.platform, { userAgentMetadata } for Chromium's navigator.userAgentData (WebKitGTK
    // has none).
    qp.setUserAgent = opened.setUserAgent;
    qp.tick = async (ms) => {
        for (const frame of await framesOf(qp)) {
            await frame.evaluate((step) => window.__quorHarness?.tick?.(step), ms).catch(() => {});
        }
    };
    qp.close = opened.close;
    if (url) await qp.page.goto(url, { waitUntil: options.waitUntil ?? 'load' });
    return qp;
}

// The page's frames: Playwright knows them all; in WebKitGTK the top document's iframes.
async function framesOf(qp) {
    if (qp.engine === 'chromium') return qp.page.frames();
    const count = await qp.page.evaluate(() => document.querySelectorAll('iframe').length);
    return Array.from({ length: count + 1 }, (_, i) => qp.page.frames()[i]);
}

// The engines every case runs in, Chromium and WebKitGTK; QUOR_PAGE_ENGINES=webkitgtk (say) runs
// one of them while working on it.
export const ENGINES = (process.env.QUOR_PAGE_ENGINES ?? 'chromium,webkitgtk').split(',').filter(Boolean);
let currentEngine = null;

// Registers a case once per engine: "<name> [chromium]", "<name> [webkitgtk]". The body reads the
// engine as h.engine; a case that cannot run in one says why with t.skip(reason) and returns.
// A case listed in differences.mjs for an engine runs there as a skip or as a to-do with its reason.
export function test(name, ...rest) {
    const body = rest.pop();
    const options = rest[0] ?? {};
    for (const engine of ENGINES) {
        const difference = DIFFERENCES[engine]?.[name];
        nodeTest(`${name} [${engine}]`, { ...options, ...difference }, async (t) => {
            currentEngine = engine;
            try {
                return await body(t);
            } finally {
                currentEngine = null;
            }
        });
    }
}

async function launchEngine(name, routes) {
    if (name === 'chromium') return { name, browser: await launchChromium(), close() { return this.browser.close(); } };
    if (name === 'webkitgtk') return launchWebKit(routes);
    throw new Error(`unknown page-test engine ${name}`);
}

export async function startHarness() {
    // What the WebKitGTK page's routes answer (Chromium routes inside the browser).
    const routes = new Routes();
    const intercept = (url, request, response) => routes.answer(url, request, response);
    const [a, b] = await Promise.all([startServer({ intercept }), startServer({ intercept })]);
    const servers = { a, b, routes };
    // Each engine starts when its first case opens a page, and lives until the file ends.
    const engines = new Map();
    const engineNamed = (name) => {
        if (!engines.has(name)) engines.set(name, launchEngine(name, routes));
        return engines.get(name);
    };
    return {
        a, b,
        get engine() { return currentEngine ?? ENGINES[0]; },
        // options.engine picks the engine outside a case (the benchmarks open pages in both).
        open: async (url, options = {}) => openQuorPage(await engineNamed(options.engine ?? currentEngine ?? ENGINES[0]), servers, url, options),
        close: async () => {
            for (const engine of engines.values()) await (await engine).close();
            await Promise.all([a.close(), b.close()]);
        },
    };
}
