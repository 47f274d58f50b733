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
//       injectDir: '/path',              // read the scripts from there instead of src/inject
//       locale: 'zh-CN', colorScheme: 'dark', viewport: { width: 800, height: 600 },
//   });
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
import { launchChromium } from './browser.mjs';
import { asScript, installFakeClock, installFakeShell, runTopFrameScripts } from './page-fakes.mjs';
import { configurationScript, pageScripts, windowConfig } from './scripts.mjs';
import { startServer } from './server.mjs';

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

async function openQuorPage(browser, servers, url, options) {
    const context = await browser.newContext({
        locale: options.locale,
        colorScheme: options.colorScheme,
        viewport: options.viewport,
    });
    await context.route((target) => target.hostname !== '127.0.0.1', (route) => route.fulfill({
        status: 200,
        contentType: 'text/html',
        body: `<!doctype html><title>external</title><p>${route.request().url()}</p>`,
    }));
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    const qp = {
        page, context, cdp,
        invokes: [], windowCalls: [], console: [], errors: [],
        answers: { ...(options.answers ?? {}) },
        config: windowConfig({ url: servers.a.origin, ...(options.config ?? {}) }),
    };

    const origins = new Map();
    cdp.on('Runtime.executionContextCreated', ({ context: ctx }) => origins.set(ctx.id, ctx.origin));
    cdp.on('Runtime.consoleAPICalled', (event) => {
        qp.console.push({
            type: event.type, text: consoleText(event.args), origin: origins.get(event.executionContextId),
        });
    });
    cdp.on('Runtime.exceptionThrown', ({ exceptionDetails: details }) => {
        qp.errors.push(details.exception?.description ?? details.text);
    });
    cdp.on('Runtime.bindingCalled', async (event) => {
        if (event.name !== REPORT_BINDING) return;
        const message = JSON.parse(event.payload);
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
        await cdp.send('Runtime.evaluate', {
            expression: `window.__quorHarness.settle(${message.id}, ${JSON.stringify(outcome)})`,
            contextId: event.executionContextId,
        }).catch(() => {}); // the calling document may be gone
    });
    await cdp.send('Runtime.enable');
    await cdp.send('Page.enable');
    await cdp.send('Runtime.addBinding', { name: REPORT_BINDING });

    const documentStart = [];
    if (options.clock !== undefined) documentStart.push(asScript(installFakeClock, new Date(options.clock).getTime()));
    if (options.shell !== false) {
        documentStart.push(asScript(installFakeShell, REPORT_BINDING, { fullscreen: options.fullscreen === true }));
    }
    documentStart.push(configurationScript(qp.config));
    const scripts = pageScripts(qp.config, options.scripts, options.injectDir);
    const labelled = (script) => `${script.source}\n//# sourceURL=quor-inject/${script.name}.js`;
    for (const script of scripts.filter((s) => s.frames === 'all')) documentStart.push(labelled(script));
    const topOnly = scripts.filter((s) => s.frames === 'top').map(labelled);
    if (topOnly.length) documentStart.push(asScript(runTopFrameScripts, topOnly));
    for (const source of documentStart) {
        await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
    }
    qp.installed = scripts.map((s) => s.name);

    qp.waitFor = async (condition, { timeout = 10000, interval = 20 } = {}) => {
        const deadline = Date.now() + timeout;
        for (;;) {
            const value = await condition();
            if (value) return value;
            if (Date.now() > deadline) throw new Error(`waitFor timed out: ${condition}`);
            await new Promise((resolve) => setTimeout(resolve, interval));
        }
    };
    qp.flush = async () => {
        await cdp.send('Runtime.evaluate', { expression: '0' });
        await new Promise((resolve) => setImmediate(resolve));
    };
    qp.tick = async (ms) => {
        for (const frame of page.frames()) {
            await frame.evaluate((step) => window.__quorHarness?.tick?.(step), ms).catch(() => {});
        }
    };
    qp.close = () => context.close();
    if (url) await page.goto(url, { waitUntil: options.waitUntil ?? 'load' });
    return qp;
}

export async function startHarness() {
    const [browser, a, b] = await Promise.all([launchChromium(), startServer(), startServer()]);
    const servers = { a, b };
    return {
        browser, a, b,
        open: (url, options = {}) => openQuorPage(browser, servers, url, options),
        close: async () => {
            await browser.close();
            await Promise.all([a.close(), b.close()]);
        },
    };
}
