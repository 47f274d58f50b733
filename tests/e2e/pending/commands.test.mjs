// View and application commands and the crash reload of the application (variant
// tests/documents/e2e, identifier com.quor.e2e, start URL http://127.0.0.1:47651/index.html) on
// the GTK backend: zoom reaches the web view, a killed web process is reloaded at most twice a
// minute, and quit_app ends the process with status 0 after saving the window state.
//
// Kept out of the e2e run until start-up builds the shell and runs its event loop (see README.md).
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { PORT_A, Reports, page, startServer, startSession } from '../harness/index.mjs';

const run = promisify(execFile);
const APPLICATION = 'quor-test-e2e';
const IDENTIFIER = 'com.quor.e2e';

let reports;
let site;
let session;

before(async () => {
    site = await startServer(PORT_A, (reports = new Reports()));
});
after(async () => site.close());
afterEach(async () => {
    await session?.close();
    session = undefined;
    reports.list.length = 0;
});

async function launch(startPage) {
    site.serve('/index.html', startPage);
    session = await startSession();
    return session.launch(APPLICATION);
}

async function waitFor(check, what, { timeout = 10000 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) throw new Error(`Timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 200));
    }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page reports its layout width in CSS pixels at load and whenever it changes: the web view's
// zoom factor divides it.
const widthReporter = `<script>
addEventListener('load', () => quorReport('width', innerWidth));
addEventListener('resize', () => quorReport('resized', innerWidth));
</script>`;

const widths = () => reports.list.filter((r) => r.name === 'resized').map((r) => r.value);

describe('zoom', { concurrency: false }, () => {
    test('the zoom keys of a page reach the web view', async () => {
        const app = await launch(page(widthReporter));
        const base = (await reports.wait('width')).value;
        assert.ok(base > 0);
        const [windowId] = await waitFor(async () => {
            const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], {
                env: session.env,
            }).catch(() => ({ stdout: '' }));
            return stdout.split('\n').filter(Boolean);
        }, 'the main window');
        await run('xdotool', ['windowactivate', '--sync', windowId, 'key', '--clearmodifiers', 'ctrl+equal'], {
            env: session.env,
        });
        await waitFor(() => widths().some((width) => width < base), 'a narrower layout after Ctrl+=');
        await run('xdotool', ['key', '--window', windowId, '--clearmodifiers', 'ctrl+0'], { env: session.env });
        await waitFor(() => widths().at(-1) === base, 'the layout width back at 100 %');
    });
});

describe('a crashed web process', { concurrency: false }, () => {
    test('is reloaded twice within a minute, and not a third time', async () => {
        const app = await launch(page(`<script>quorReport('loaded', performance.now());</script>`));
        await reports.wait('loaded');
        const loads = () => site.paths().filter((p) => p === '/index.html').length;
        for (const expected of [2, 3]) {
            const [renderer] = await waitFor(() => app.webProcesses().then((pids) => pids.length && pids), 'a web process');
            process.kill(renderer, 'SIGKILL');
            await waitFor(() => loads() === expected, `load ${expected} of the start page`);
        }
        const [renderer] = await waitFor(() => app.webProcesses().then((pids) => pids.length && pids), 'a web process');
        process.kill(renderer, 'SIGKILL');
        await sleep(4000);
        assert.equal(loads(), 3, 'a third reload within the minute');
        assert.equal(app.child.exitCode, null, 'the application lives on');
    });
});

describe('quit_app', { concurrency: false }, () => {
    test('ends the process with status 0 and writes the window state', async () => {
        const app = await launch(page(`<script>
            addEventListener('load', () => setTimeout(() => window.quorShell.invoke('quit_app', {}), 500));
        </script>`));
        const { code, signal } = await app.exited;
        assert.equal(signal, null);
        assert.equal(code, 0);
        const state = JSON.parse(
            await fs.readFile(path.join(session.config, IDENTIFIER, '.window-state.json'), 'utf8'));
        assert.ok(state.quor, 'the main window has a saved state');
    });
});
