// What the web view of the real application does by itself on WebKitGTK (variant
// tests/documents/webview: start URL http://127.0.0.1:47651/start.html, force_internal_navigation,
// new_window, enable_wasm, resizable false): cookies kept across starts, no blank page behind the
// first one, unshowable responses saved, mail links handed to the desktop, engine features,
// pop-up sizes and middle clicks.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { page, registerHandler, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APPLICATION = 'quor-test-webview';
const TITLE = 'quor-webview';

const fixture = siteAndSessions({ secondSite: true });

// Serves the start page and launches the application on it in a new session.
async function launch(startPage, { application = APPLICATION, prepare = async () => {} } = {}) {
    fixture.site.serve(application === APPLICATION ? '/start.html' : '/index.html', startPage);
    const session = await fixture.startSession();
    await prepare(session);
    return { session, app: session.launch(application) };
}

const xdotool = (session, ...args) => run('xdotool', args, { env: session.env }).then(({ stdout }) => stdout.trim());

async function windowOf(session, title) {
    return (await waitFor(async () => (await session.visibleWindows(title))[0], `the window "${title}"`, { timeout: 20000 }));
}

// A page that fills its window with one link (so that a click anywhere follows it) and reports
// every key pressed in it.
const linkPage = (href, { ready = 'ready' } = {}) => page(
    `<a id="link" href="${href}" style="display:block;width:100vw;height:100vh">link</a>
     <script>
       document.addEventListener('keydown', (event) => quorReport('key', { key: event.key, href: location.href }));
       quorReport(${JSON.stringify(ready)}, history.length);
     </script>`,
    { head: '<style>html,body{margin:0}</style>' });

async function click(session, window, button = 1) {
    await xdotool(session, 'mousemove', '--window', window, '200', '200');
    await xdotool(session, 'click', String(button));
}

async function fileWithBody(file, body) {
    return waitFor(async () => (await fs.readFile(file, 'utf8').catch(() => null)) === body, `${file} with its body`, { timeout: 20000 });
}

describe('the web view', { concurrency: false }, () => {
    test('keeps a cookie across two starts in the web-data folder and its cache under the XDG cache folder', async () => {
        const { session, app } = await launch(page(`<script>
            quorReport('cookie', document.cookie);
            document.cookie = 'signed_in=ada; Max-Age=86400; Path=/';
            quorReport('set', document.cookie);
        </script>`));
        assert.equal((await fixture.reports.wait('cookie')).value, '');
        assert.equal((await fixture.reports.wait('set')).value, 'signed_in=ada');
        await app.stop();
        fixture.reports.list.length = 0;

        session.launch(APPLICATION);
        assert.equal((await fixture.reports.wait('cookie', { timeout: 20000 })).value, 'signed_in=ada');
        await fs.access(path.join(session.config, TITLE, 'cookies.sqlite'));
        await fs.access(path.join(session.cache, TITLE));
    });

    test('has no page behind the first one, so back there keeps the page', async () => {
        const { session } = await launch(linkPage('/second.html', { ready: 'start' }));
        assert.equal((await fixture.reports.wait('start')).value, 1, 'history.length of the first page');
        const window = await windowOf(session, TITLE);
        await xdotool(session, 'windowfocus', '--sync', window);
        await xdotool(session, 'key', 'alt+Left');
        await xdotool(session, 'key', 'k');
        const key = await fixture.reports.wait('key', { where: (report) => report.value.key === 'k' });
        assert.equal(key.value.href, fixture.site.url('/start.html'));
    });

    // Responses the web view would drop: a type it cannot show, or one the server marks as a file.
    const saved = [
        { name: 'data.bin', type: 'application/octet-stream', headers: {} },
        { name: 'bundle.zip', type: 'application/zip', headers: {} },
        { name: 'notes.txt', type: 'text/plain', headers: { 'content-disposition': 'attachment; filename="notes.txt"' } },
    ];
    for (const { name, type, headers } of saved) {
        test(`saves a ${type} response${headers['content-disposition'] ? ' sent as an attachment' : ''} opened from a link as a download`, async () => {
            const body = `the contents of ${name}`;
            fixture.site.serve(`/files/${name}`, { body, type, headers });
            const { session } = await launch(page(`<p>files</p><script>
                const link = document.createElement('a');
                link.href = '/files/${name}';
                document.body.appendChild(link);
                link.click();
            </script>`));
            assert.ok(await fileWithBody(path.join(session.downloads, name), body));
        });
    }

    test('hands a mailto: link it is left to the desktop\'s handler, and the page stays', async () => {
        let record;
        const { session, app } = await launch(linkPage('mailto:ada@example.org?subject=Hi'), {
            prepare: (session) => registerHandler(session, 'x-scheme-handler/mailto', (record = path.join(session.root, 'opened.txt'))),
        });
        await fixture.reports.wait('ready');
        const window = await windowOf(session, TITLE);
        await click(session, window);
        await waitFor(async () => (await fs.readFile(record, 'utf8').catch(() => '')).includes('mailto:ada@example.org?subject=Hi'), 'the mail handler');
        await xdotool(session, 'key', 'k');
        assert.equal((await fixture.reports.wait('key')).value.href, fixture.site.url('/start.html'));
        assert.ok(!app.stderr.some((line) => /Refused/.test(line)), app.stderr.join('\n'));
    });

    test('refuses a link of a scheme it cannot load without leaving the page', async () => {
        const { session, app } = await launch(linkPage('quor-unknown:thing'));
        await fixture.reports.wait('ready');
        await click(session, await windowOf(session, TITLE));
        await app.waitForLine(/\[Quor\] Refused to open a quor-unknown: link/);
        await xdotool(session, 'key', 'k');
        assert.equal((await fixture.reports.wait('key')).value.href, fixture.site.url('/start.html'));
    });

    test('opens a pop-up at the size the page asks for though windows are not resizable', async () => {
        fixture.site.serve('/popup.html', page('<p>pop-up</p><script>quorReport("popup", location.href);</script>'));
        const { session } = await launch(page(`
            <button style="position:fixed;inset:0;width:100%;height:100%"
                onclick="window.open('/popup.html', 'pop', 'width=420,height=320')">open</button>
            <script>quorReport('ready', true);</script>`));
        await fixture.reports.wait('ready');
        await click(session, await windowOf(session, TITLE));
        await fixture.reports.wait('popup');
        const popup = await windowOf(session, '127.0.0.1');
        await waitFor(async () => /Geometry: 420x320/.test(await xdotool(session, 'getwindowgeometry', popup)), 'the pop-up at 420x320');
    });

    // A middle click asks for a new window: never the app window's navigation, whatever the site.
    for (const { application, title, newWindow } of [
        { application: APPLICATION, title: TITLE, newWindow: true },
        { application: 'quor-test-e2e', title: 'quor-e2e', newWindow: false },
    ]) {
        test(`takes a middle click on a link of another site to the new-window rules (new_window ${newWindow})`, async () => {
            const away = fixture.siteB.serve('/away.html', page('<script>quorReport("away", location.href);</script>'));
            const { session } = await launch(linkPage(away), { application });
            const start = fixture.site.url(application === APPLICATION ? '/start.html' : '/index.html');
            await fixture.reports.wait('ready');
            const main = await windowOf(session, title);
            const asked = fixture.siteB.paths().length;
            await click(session, main, 2);
            if (newWindow) {
                assert.equal((await fixture.reports.wait('away')).value, away);
                await windowOf(session, '127.0.0.1');
            }
            await xdotool(session, 'windowfocus', '--sync', main);
            await xdotool(session, 'key', 'k');
            assert.equal((await fixture.reports.wait('key')).value.href, start, 'the app window keeps its page');
            if (!newWindow) assert.deepEqual(fixture.siteB.paths().slice(asked), [], 'nothing asked for the other site');
        });
    }

    for (const [application, on] of [[APPLICATION, true], ['quor-test-e2e', false]]) {
        test(`turns WebGPU ${on ? 'on' : 'off'} with enable_wasm ${on}, and says once which feature the engine lacks`, async () => {
            const { app } = await launch(page(`<script>quorReport('gpu', 'gpu' in navigator);</script>`), { application });
            assert.equal((await fixture.reports.wait('gpu')).value, on);
            const lacking = app.stderr.filter((line) => /has no feature for SharedArrayBuffer/.test(line));
            assert.equal(lacking.length, on ? 1 : 0, app.stderr.join('\n'));
        });
    }
});
