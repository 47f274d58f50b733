// View and application commands and the crash reload of the application (variant
// tests/documents/e2e, identifier com.quor.e2e, start URL http://127.0.0.1:47651/index.html) on
// the GTK backend: zoom reaches the web view, a killed web process is reloaded at most twice a
// minute, and quit_app ends the process with status 0 after saving the window state.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { page, siteAndSessions, waitFor as poll } from './harness/index.mjs';

const run = promisify(execFile);
const APPLICATION = 'quor-test-e2e';
const IDENTIFIER = 'com.quor.e2e';

const harness = (name) => fileURLToPath(new URL(`harness/${name}`, import.meta.url));

const fixture = siteAndSessions();
const { reports } = fixture;

async function launch(startPage) {
    fixture.site.serve('/index.html', startPage);
    const session = await fixture.startSession();
    return session.launch(APPLICATION);
}

// Generous, since it ends as soon as the check holds: a loaded machine starts web processes slowly.
const waitFor = (check, what, { timeout = 20000 } = {}) => poll(check, what, { timeout, interval: 200 });

// The main window stays hidden until its first page has loaded, so the page's layout width is 0 at
// load; it reports the width whenever it changes, and the web view's zoom factor divides it.
const widthReporter = `<script>
addEventListener('load', () => innerWidth && quorReport('width', innerWidth));
addEventListener('resize', () => quorReport('width', innerWidth));
</script>`;

const widths = () => reports.list.filter((r) => r.name === 'width').map((r) => r.value);

// Ctrl is held across the whole key: the page acts on the key's release with Ctrl still down.
const ctrlKey = (key) => ['keydown', 'ctrl', 'key', key, 'keyup', 'ctrl'];

describe('zoom', { concurrency: false }, () => {
    test('the zoom keys of a page reach the web view', async () => {
        const app = await launch(page(widthReporter));
        const base = await waitFor(() => widths().find((width) => width > 0), 'the page laid out in the window');
        const [windowId] = await waitFor(async () => {
            const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], {
                env: fixture.session.env,
            }).catch(() => ({ stdout: '' }));
            const ids = stdout.split('\n').filter(Boolean);
            return ids.length > 0 && ids;
        }, 'the main window');
        // No window manager runs: the window gets the keyboard focus directly.
        await run('xdotool', ['windowfocus', '--sync', windowId, ...ctrlKey('equal')], { env: fixture.session.env });
        await waitFor(() => widths().at(-1) < base, 'a narrower layout after Ctrl+=');
        const zoomed = widths().at(-1);
        // 110 %: the layout width shrinks by that factor (give or take a pixel of rounding).
        assert.ok(Math.abs(zoomed - base / 1.1) <= 1, `width ${zoomed} at 110 % of ${base}`);
        await run('xdotool', ctrlKey('0'), { env: fixture.session.env });
        await waitFor(() => widths().at(-1) === base, 'the layout width back at 100 %');
    });
});

// The application's web processes, once it has at least one.
const webProcesses = (app) => waitFor(() => app.webProcesses().then((pids) => pids.length && pids), 'a web process');

// Ends the page's renderer: every web process of the one-window application, since WebKit may
// keep a spare next to the page's own.
async function killRenderer(app) {
    const pids = await webProcesses(app);
    for (const pid of pids) process.kill(pid, 'SIGKILL');
    return pids;
}

describe('a crashed web process', { concurrency: false }, () => {
    test('is reloaded twice within a minute, and not a third time', async () => {
        const app = await launch(page(`<script>quorReport('loaded', performance.now());</script>`));
        // Each load of the page runs its script in a live renderer and reports.
        const loads = () => reports.list.filter((r) => r.name === 'loaded').length;
        await waitFor(() => loads() === 1, 'the first load of the start page');
        let slowest = 0;
        for (const expected of [2, 3]) {
            await killRenderer(app);
            const killed = Date.now();
            await waitFor(() => loads() === expected, `load ${expected} of the start page`);
            slowest = Math.max(slowest, Date.now() - killed);
        }
        const killed = await killRenderer(app);
        // The application has seen the death once it has reaped the process.
        await waitFor(async () => {
            const alive = await app.webProcesses();
            return killed.every((pid) => !alive.includes(pid));
        }, 'the killed web process reaped');
        // A reload would come as fast as the two before it: give it several times as long.
        const window = Math.max(2000, 4 * slowest);
        await assert.rejects(waitFor(() => loads() > 3, 'a third reload', { timeout: window }), /Timed out/);
        assert.equal(app.child.exitCode, null, 'the application lives on');
    });
});

describe('a page that keeps crashing', { concurrency: false }, () => {
    test('gives way to a page of the application\'s own that reloads it on a click or Ctrl+R', async () => {
        fixture.site.serve('/index.html', page(`<script>quorReport('loaded', performance.now());</script>`));
        const session = await fixture.startSession();
        const app = session.launch(APPLICATION, [], { env: { NO_AT_BRIDGE: '0' } });
        const loads = () => reports.list.filter((r) => r.name === 'loaded').length;
        await waitFor(() => loads() === 1, 'the first load of the start page');
        for (const expected of [2, 3]) {
            await killRenderer(app);
            await waitFor(() => loads() === expected, `load ${expected} of the start page`);
        }
        // The page's document as assistive technology reads it, named by its title.
        const stoppedPage = async () => JSON.parse((await run('/usr/bin/python3',
            [harness('accessible.py'), String(app.pid), 'This page stopped'], { env: session.env })).stdout);
        await killRenderer(app);
        const shown = await waitFor(stoppedPage, 'the stopped page');
        assert.ok(shown.some((node) => node.name === 'Reload'), JSON.stringify(shown));
        await run('/usr/bin/python3', [harness('accessible.py'), String(app.pid), 'This page stopped', '--click', 'Reload'], { env: session.env });
        await waitFor(() => loads() === 4, 'the page loaded again after the click');

        await killRenderer(app);
        // Keys reach the page once it has the focus: its button takes it when the page is ready.
        await waitFor(async () => (await stoppedPage())?.some((node) => node.name === 'Reload' && node.focused),
            'the stopped page again, ready for keys: the minute is not over');
        const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { env: session.env });
        const [windowId] = stdout.split('\n').filter(Boolean);
        await run('xdotool', ['windowfocus', '--sync', windowId, ...ctrlKey('r')], { env: session.env });
        await waitFor(() => loads() === 5, 'the page loaded again after Ctrl+R');
    });
});

describe('quit_app', { concurrency: false }, () => {
    test('ends the process with status 0 and writes the window state', async () => {
        const app = await launch(page(`<script>
            addEventListener('load', () => window.quorShell.invoke('quit_app', {}));
        </script>`));
        const { code, signal } = await app.exited;
        assert.equal(signal, null);
        assert.equal(code, 0);
        const state = JSON.parse(
            await fs.readFile(path.join(fixture.session.config, IDENTIFIER, '.window-state.json'), 'utf8'));
        assert.ok(state.quor, 'the main window has a saved state');
    });
});
