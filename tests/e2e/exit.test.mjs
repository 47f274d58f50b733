// How the application ends (quor-test-windows, tests/documents/windows, restoring the last URL):
// a session that ends under it, by a termination signal, by its session bus or its display going
// away, takes the application's own exit road: the last address and the window state are saved,
// partial downloads removed, and the process ends with status 0, with a line naming the cause.
// The roads its user takes (Ctrl+W, Ctrl+Q) first let the page keep unsaved work: its
// beforeunload handler has the user asked whether to leave, and staying keeps everything open.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { watch as fsWatch } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { PORT_A, page, siteAndSessions, waitFor } from './harness/index.mjs';

const APP = 'quor-test-windows';
const PRODUCT_NAME = 'Quor Windows';
const IDENTIFIER = 'com.quor.e2e.windows';

const run = promisify(execFile);
const LEAVE_DIALOG = 'Leave page?';

const fixture = siteAndSessions();
const xdotool = (...args) => run('xdotool', args, { env: fixture.session.env });

const exists = (file) => fs.access(file).then(() => true, () => false);

// Starts the application, lets its page move on to an address of its own (so the saved address
// is not merely the configured one) and waits for the window.
async function runningOnSecondPage(query, body = '') {
    const second = `http://127.0.0.1:${PORT_A}/second.html?${query}`;
    fixture.site.serve('/start.html', page(`<script>location.replace(${JSON.stringify(second)});</script>`));
    fixture.site.serve('/second.html', page(`${body}<script>quorReport("second", location.href);</script>`));
    const session = await fixture.startSession();
    const app = session.launch(APP);
    assert.equal((await fixture.reports.wait('second')).value, second);
    await waitFor(async () => (await session.visibleWindows(PRODUCT_NAME)).length === 1, 'the main window');
    const folder = path.join(session.config, IDENTIFIER);
    // Nothing is written before the end: what is there afterwards, the end wrote.
    assert.equal(await exists(path.join(folder, 'last-url.txt')), false);
    assert.equal(await exists(path.join(folder, '.window-state.json')), false);
    return { session, app, second, folder, stateWrites: await watchStateWrites(folder) };
}

// Each write of the window-state file is a file renamed over it; the renames tell how many writes
// there were.
async function watchStateWrites(folder) {
    await fs.mkdir(folder, { recursive: true });
    let writes = 0;
    const watcher = fsWatch(folder, (event, name) => {
        if (event === 'rename' && name === '.window-state.json') writes += 1;
    });
    return { count: () => writes, close: () => watcher.close() };
}

async function assertSavedAndExitedCleanly({ app, second, folder, stateWrites }, cause) {
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    if (cause) await app.waitForLine(cause);
    assert.equal(await fs.readFile(path.join(folder, 'last-url.txt'), 'utf8'), second);
    const state = JSON.parse(await fs.readFile(path.join(folder, '.window-state.json'), 'utf8'));
    assert.ok(state.quor, 'the main window has a saved state');
    assert.equal(stateWrites.count(), 1, 'the window state is written once on the way out');
    stateWrites.close();
}

describe('a session that ends under the application', { concurrency: false }, () => {
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
        test(`${signal} saves the last address and the window state and exits with status 0`, async () => {
            const running = await runningOnSecondPage(signal);
            running.app.child.kill(signal);
            await assertSavedAndExitedCleanly(running, new RegExp(`^\\[Quor\\] Quitting: received ${signal}$`));
        });
    }

    test('the session bus going away saves the last address and the window state and exits with status 0', async () => {
        const running = await runningOnSecondPage('bus');
        await running.session.stopBus();
        await assertSavedAndExitedCleanly(running, /^\[Quor\] Quitting: the session bus closed$/);
    });

    test('the display going away saves the last address and the window state, removes a partial download and exits with status 0', async () => {
        // A body that starts and never ends: the download is under way when the display goes.
        fixture.site.serve('/endless.bin', (request, response) => {
            response.writeHead(200, { 'content-type': 'application/octet-stream' });
            response.write(Buffer.alloc(256 * 1024, 0x61));
        });
        const running = await runningOnSecondPage('display', `<script>
            window.quorShell.invoke('download_file', { params: {
                url: location.origin + '/endless.bin', filename: 'endless.bin', language: 'en-US',
                user_agent: navigator.userAgent, page_url: location.href } });
        </script>`);
        const partial = path.join(running.session.downloads, 'endless.bin');
        await waitFor(async () => (await fs.stat(partial).catch(() => ({ size: 0 }))).size > 0, 'the partial file');
        await running.session.stopDisplay();
        await assertSavedAndExitedCleanly(running, /^\[Quor\] Quitting: lost the connection to the display :\d+$/);
        assert.deepEqual(await fs.readdir(running.session.downloads), [], 'no partial file stays');
    });
});

// A note field over the whole page; what is typed into it is unsaved until the page is left.
const EDITOR = `
    <textarea id="note" style="position:fixed;inset:0;width:100%;height:100%"
        onfocus="quorReport('focused', true)" oninput="quorReport('edited', this.value)"></textarea>`;
const WARNS_ABOUT_UNSAVED_WORK = `
    <script>
    addEventListener('beforeunload', (event) => {
        if (!document.getElementById('note').value) return;
        event.preventDefault();
        event.returnValue = 'unsaved';
    });
    </script>`;

// Types into the note of the window `id` as its user does (WebKit asks before unloading only
// pages the user has interacted with).
async function typeNote(id, text) {
    await xdotool('windowfocus', '--sync', id);
    await xdotool('mousemove', '--window', id, '200', '200', 'click', '1');
    // Keys typed before the field has the focus would go nowhere.
    await fixture.reports.wait('focused');
    await xdotool('type', '--delay', '20', text);
    await fixture.reports.wait('edited', { where: (report) => report.value === text });
}

// Presses `keys` in the window `id` and answers the leave question that follows with `answer`.
async function pressAndAnswer(session, id, keys, answer) {
    await xdotool('windowfocus', '--sync', id);
    await xdotool('key', keys);
    const [dialog] = await waitFor(async () => {
        const found = await session.visibleWindows(LEAVE_DIALOG);
        return found.length === 1 && found;
    }, 'the leave question');
    await xdotool('windowfocus', '--sync', dialog);
    await xdotool('key', answer);
}

describe('closing and quitting as the user does', { concurrency: false }, () => {
    for (const keys of ['ctrl+w', 'ctrl+q']) {
        test(`${keys} on a page with unsaved work asks first: staying keeps all open, leaving saves and exits 0`, async () => {
            const running = await runningOnSecondPage(keys.replace('+', '-'), EDITOR + WARNS_ABOUT_UNSAVED_WORK);
            const { session, app } = running;
            const [main] = await session.visibleWindows(PRODUCT_NAME);
            await typeNote(main, 'draft');

            await pressAndAnswer(session, main, keys, 'Escape');
            await waitFor(async () => (await session.visibleWindows(LEAVE_DIALOG)).length === 0, 'the question answered');
            // Still there, and still the page with its work: the next question comes from it.
            assert.equal(app.child.exitCode, null);
            assert.deepEqual(await session.visibleWindows(PRODUCT_NAME), [main]);
            assert.equal(await exists(path.join(running.folder, '.window-state.json')), false);

            await pressAndAnswer(session, main, keys, 'Return');
            await assertSavedAndExitedCleanly(running);
        });
    }

    test('ctrl+q on a page without a beforeunload handler quits at once, saving', async () => {
        const running = await runningOnSecondPage('plain', EDITOR);
        const [main] = await running.session.visibleWindows(PRODUCT_NAME);
        await typeNote(main, 'kept nowhere');
        await xdotool('key', 'ctrl+q');
        await assertSavedAndExitedCleanly(running);
        assert.deepEqual(await running.session.visibleWindows(LEAVE_DIALOG), []);
    });
});

// A window without decorations has no close button: its user's Ctrl+W must close it whatever the
// page it shows, a sandboxed one (opaque origin, granted nothing) as well. The application with
// hidden decorations (quor-test-downloads) is used here.
const UNDECORATED_APP = 'quor-test-downloads';
const UNDECORATED_TITLE = 'tolvine';

async function undecoratedWindow(session, title) {
    const [id] = await waitFor(async () => {
        const found = await session.visibleWindows(title);
        return found.length === 1 && found;
    }, `the window "${title}"`);
    const { stdout } = await run('xprop', ['-id', id, '_MOTIF_WM_HINTS'], { env: session.env });
    assert.match(stdout, /= 0x2, 0x0,/, `"${title}" has no decorations`);
    return id;
}

const fillingFrame = (attributes) =>
    `<iframe ${attributes} style="position:fixed;inset:0;width:100%;height:100%;border:0"></iframe>`;

describe('a window its user cannot close otherwise', { concurrency: false }, () => {
    test('a blank pop-up of a sandboxed frame closes on ctrl+w, and only the pop-up closes', async () => {
        fixture.site.serve('/frame.html', page(`
            <button style="width:100vw;height:100vh" onclick="quorReport('opened', window.open('') !== null)">open</button>
            <script>quorReport('frame', self.origin);</script>`));
        fixture.site.serve('/start.html', page(fillingFrame('sandbox="allow-scripts allow-popups" src="/frame.html"')));
        const session = await fixture.startSession();
        const app = session.launch(UNDECORATED_APP);
        assert.equal((await fixture.reports.wait('frame')).value, 'null');
        const main = await undecoratedWindow(session, UNDECORATED_TITLE);
        await xdotool('mousemove', '--window', main, '200', '200', 'click', '1');
        assert.equal((await fixture.reports.wait('opened')).value, true);
        const popup = await undecoratedWindow(session, 'about:blank');

        await xdotool('windowfocus', '--sync', popup);
        await xdotool('mousemove', '--window', popup, '100', '100', 'click', '1');
        await xdotool('key', 'ctrl+w');
        await waitFor(async () => (await session.visibleWindows('about:blank')).length === 0, 'the pop-up closed');
        assert.deepEqual(await session.visibleWindows(UNDECORATED_TITLE), [main]);
        assert.equal(app.child.exitCode, null);
    });

    test('a pop-up still closes on ctrl+w once the window that opened it has closed', async () => {
        fixture.site.serve('/start.html', page(`
            <button style="width:100vw;height:100vh" onclick="quorReport('opened', window.open('') !== null)">open</button>`));
        const session = await fixture.startSession();
        const app = session.launch(UNDECORATED_APP);
        const main = await undecoratedWindow(session, UNDECORATED_TITLE);
        await xdotool('mousemove', '--window', main, '200', '200', 'click', '1');
        assert.equal((await fixture.reports.wait('opened')).value, true);
        const popup = await undecoratedWindow(session, 'about:blank');

        await xdotool('windowfocus', '--sync', main);
        await xdotool('key', 'ctrl+w');
        await waitFor(async () => (await session.visibleWindows(UNDECORATED_TITLE)).length === 0, 'the opener closed');
        assert.equal(app.child.exitCode, null);

        await xdotool('windowfocus', '--sync', popup);
        await xdotool('mousemove', '--window', popup, '100', '100', 'click', '1');
        await xdotool('key', 'ctrl+w');
        await waitFor(async () => (await session.visibleWindows('about:blank')).length === 0, 'the pop-up closed');
        assert.deepEqual(await app.exited, { code: 0, signal: null });
    });

    // The page is sandboxed by its own response, so its address is the site's while its origin
    // is opaque; the same page unsandboxed is the contrast.
    for (const sandboxed of [true, false]) {
        test(`a ${sandboxed ? 'sandboxed' : 'plain'} page on the site's address is ${sandboxed ? 'refused' : 'granted'} the site's commands${sandboxed ? ', and closing by script, yet ctrl+w closes it' : ''}`, async () => {
            fixture.site.serve('/start.html', {
                body: page(`<script>
                    const result = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
                    Promise.all([
                        result(window.quorShell.invoke('plugin:window|is_fullscreen', {})),
                        result(window.quorShell.currentWindow.close()),
                    ]).then(([fullscreen, close]) => quorReport('calls', { origin: self.origin, fullscreen, close }));
                </script>`),
                type: 'text/html',
                headers: sandboxed ? { 'content-security-policy': 'sandbox allow-scripts' } : {},
            });
            const session = await fixture.startSession();
            const app = session.launch(UNDECORATED_APP);
            const { value } = await fixture.reports.wait('calls');
            if (!sandboxed) {
                // Granted: the page's own close, without a key, ended the application.
                assert.deepEqual(value, {
                    origin: `http://127.0.0.1:${PORT_A}`,
                    fullscreen: { ok: true, value: false },
                    close: { ok: true, value: null },
                });
                assert.deepEqual(await app.exited, { code: 0, signal: null });
                return;
            }
            assert.deepEqual(value, {
                origin: 'null',
                fullscreen: { ok: false, error: 'Command plugin:window|is_fullscreen not allowed by ACL' },
                close: { ok: false, error: 'Command plugin:window|close not allowed by ACL' },
            });
            const main = await undecoratedWindow(session, UNDECORATED_TITLE);
            await xdotool('windowfocus', '--sync', main);
            await xdotool('mousemove', '--window', main, '200', '200', 'click', '1');
            await xdotool('key', 'ctrl+w');
            assert.deepEqual(await app.exited, { code: 0, signal: null });
        });
    }
});
