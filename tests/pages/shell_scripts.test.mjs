// The shell's own page scripts: the global page API (window.quorShell) speaking the DOM-event
// protocol of docs/page-api-protocol.md, and the page scripts of the shell-open and notification
// plugins. A stand-in bridge in the page answers the requests the way the native side does.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchChromium } from './harness/browser.mjs';
import { REPO_ROOT } from './harness/scripts.mjs';

const script = (name) => readFileSync(join(REPO_ROOT, 'src', 'shell', 'scripts', name), 'utf8');

// Records every request; answers from window.__answers (by command) or leaves it pending.
const FAKE_BRIDGE = `(() => {
    window.__requests = [];
    window.__answers = {};
    window.__reply = (reply) => document.dispatchEvent(
        new CustomEvent('quor:reply', { detail: typeof reply === 'string' ? reply : JSON.stringify(reply) }));
    document.addEventListener('quor:invoke', (event) => {
        const request = JSON.parse(event.detail);
        window.__requests.push(request);
        const answer = window.__answers[request.cmd];
        if (answer) window.__reply({ id: request.id, ...answer });
    });
})();`;

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

async function openPage(body, scripts) {
    const context = await browser.newContext();
    await context.route('**/*', (route) => route.fulfill({
        status: 200,
        contentType: 'text/html',
        body: route.request().url().startsWith('https://app.test/')
            ? `<!doctype html><html><body>${body}</body></html>`
            : '<!doctype html><title>elsewhere</title>',
    }));
    const page = await context.newPage();
    for (const source of [FAKE_BRIDGE, ...scripts]) await page.addInitScript({ content: source });
    await page.goto('https://app.test/index.html');
    return { page, close: () => context.close() };
}

const requests = (page) => page.evaluate(() => window.__requests);

describe('window.quorShell', () => {
    test('sends each call as a JSON request and settles it with the reply of its id', async () => {
        const { page, close } = await openPage('', [script('page_api.js')]);
        const outcome = await page.evaluate(async () => {
            window.__answers.set_zoom = { ok: true, value: 7 };
            window.__answers.download_file = { ok: false, error: 'Command download_file not allowed by ACL' };
            const settle = (p) => p.then((v) => ['ok', v], (e) => ['err', e]);
            const pending = window.quorShell.invoke('quit_app');
            window.__reply({ id: 999, ok: true, value: 'forged' });
            window.__reply('not json');
            return {
                zoom: await settle(window.quorShell.invoke('set_zoom', { percent: 150 })),
                refused: await settle(window.quorShell.invoke('download_file', { params: {} })),
                stillPending: await Promise.race([pending.then(() => 'settled'), Promise.resolve('pending')]),
            };
        });
        assert.deepEqual(outcome, {
            zoom: ['ok', 7],
            refused: ['err', 'Command download_file not allowed by ACL'],
            stillPending: 'pending',
        });
        assert.deepEqual(await requests(page), [
            { id: 1, cmd: 'quit_app', args: null },
            { id: 2, cmd: 'set_zoom', args: { percent: 150 } },
            { id: 3, cmd: 'download_file', args: { params: {} } },
        ]);
        await close();
    });

    test('drives the current window through the window commands and cannot be replaced', async () => {
        const { page, close } = await openPage('', [script('page_api.js')]);
        const fullscreen = await page.evaluate(async () => {
            window.__answers['plugin:window|is_fullscreen'] = { ok: true, value: true };
            window.__answers['plugin:window|set_fullscreen'] = { ok: true, value: null };
            window.__answers['plugin:window|start_dragging'] = { ok: true, value: null };
            window.__answers['plugin:window|close'] = { ok: true, value: null };
            const current = window.quorShell.currentWindow;
            await current.setFullscreen(1);
            await current.startDragging();
            await current.close();
            window.quorShell = { invoke: () => 'hijacked' };
            return current.isFullscreen();
        });
        assert.equal(fullscreen, true);
        assert.equal(await page.evaluate(() => typeof window.quorShell.invoke('x').then), 'function');
        assert.deepEqual((await requests(page)).map((r) => [r.cmd, r.args]), [
            ['plugin:window|set_fullscreen', { value: true }],
            ['plugin:window|start_dragging', {}],
            ['plugin:window|close', {}],
            ['plugin:window|is_fullscreen', {}],
            ['x', null],
        ]);
        await close();
    });
});

describe('the shell-open link script', () => {
    test('opens web, mail and phone links with target _blank through plugin:shell|open', async () => {
        const { page, close } = await openPage(`
            <a id="web" target="_blank" href="https://docs.example/page?q=1"><span id="inner">docs</span></a>
            <a id="mail" target="_blank" href="mailto:team@example.com">mail</a>
            <a id="script" target="_blank" href="javascript:void 0">script</a>
            <a id="same" href="https://docs.example/same">same tab</a>`,
            [script('page_api.js'), script('shell_open_links.js')]);
        await page.evaluate(() => { window.__answers['plugin:shell|open'] = { ok: true, value: null }; });
        await page.click('#inner');
        await page.click('#mail');
        await page.click('#script');
        assert.equal(page.url(), 'https://app.test/index.html', 'the opened links do not navigate the page');
        assert.deepEqual((await requests(page)).map((r) => [r.cmd, r.args]), [
            ['plugin:shell|open', { path: 'https://docs.example/page?q=1' }],
            ['plugin:shell|open', { path: 'mailto:team@example.com' }],
        ]);
        await Promise.all([page.waitForURL('https://docs.example/same'), page.click('#same')]);
        await close();
    });
});

describe('the notification plugin script', () => {
    test('replaces window.Notification with one that notifies through the plugin', async () => {
        const { page, close } = await openPage('', [script('page_api.js'), script('notification.js')]);
        const result = await page.evaluate(async () => {
            window.__answers['plugin:notification|request_permission'] = { ok: true, value: 'granted' };
            window.__answers['plugin:notification|notify'] = { ok: true, value: null };
            const before = Notification.permission;
            const state = await Notification.requestPermission();
            const shown = new Notification('Hello', { body: 'World' });
            let withoutNew = null;
            try { Notification('x'); } catch (error) { withoutNew = error.constructor.name; }
            return { before, state, after: Notification.permission, title: shown.title, withoutNew };
        });
        assert.deepEqual(result, { before: 'default', state: 'granted', after: 'granted', title: 'Hello', withoutNew: 'TypeError' });
        assert.deepEqual((await requests(page)).map((r) => [r.cmd, r.args]), [
            ['plugin:notification|is_permission_granted', {}],
            ['plugin:notification|request_permission', {}],
            ['plugin:notification|notify', { options: { title: 'Hello', body: 'World', icon: '' } }],
        ]);
        await close();
    });
});
