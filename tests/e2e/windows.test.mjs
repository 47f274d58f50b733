// Windows of the application (quor-test-windows, tests/documents/windows): the main window shows
// once its first page has loaded, the last address comes back at the next start, and a page's
// blank pop-up opens a window.
//
// Kept out of the e2e run (tests/e2e/*.test.mjs) until start-up builds the shell and runs its
// event loop; then move this file up one folder.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { PORT_A, Reports, page, startServer, startSession } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-windows';
const PRODUCT_NAME = 'Quor Windows';
const START_URL = `http://127.0.0.1:${PORT_A}/start.html`;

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
});

// Ids of the mapped windows whose title is exactly `title`.
async function visibleWindows(title) {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    const result = await run('xdotool', ['search', '--onlyvisible', '--name', `^${escaped}$`], {
        env: session.env,
    }).catch(() => ({ stdout: '' }));
    return result.stdout.split('\n').filter(Boolean);
}

async function waitFor(check, what, timeout = 15000) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 200));
    }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('the main window', { concurrency: false }, () => {
    test('appears once its first page has loaded, titled with the product name', async () => {
        // The page answers after 1.5 s: well before the 3-second fallback, long enough to look.
        site.serve('/start.html', (request, response) => {
            setTimeout(() => {
                response.writeHead(200, { 'content-type': 'text/html', 'cache-control': 'no-store' });
                response.end(page('<script>quorReport("start", location.href);</script>'));
            }, 1500);
        });
        session = await startSession();
        session.launch(APP);
        await sleep(800);
        assert.deepEqual(await visibleWindows(PRODUCT_NAME), [], 'hidden while the page loads');
        assert.equal((await reports.wait('start')).value, START_URL);
        await waitFor(async () => (await visibleWindows(PRODUCT_NAME)).length === 1, 'the window');
    });

    test('writes its exact last address when closed and opens it at the next start', async () => {
        const last = `http://127.0.0.1:${PORT_A}/next.html?a=1&b=two#part`;
        let visits = 0;
        site.serve('/start.html', page(`<script>location.href = ${JSON.stringify(last)};</script>`));
        site.serve('/next.html', (request, response) => {
            visits += 1;
            const body = visits === 1
                ? '<script>addEventListener("load", () => window.quorShell.currentWindow.close());</script>'
                : `<script>quorReport("restored-${visits}", location.href);</script>`;
            response.writeHead(200, { 'content-type': 'text/html', 'cache-control': 'no-store' });
            response.end(page(body));
        });
        session = await startSession();
        const first = session.launch(APP);
        await first.exited;
        const file = path.join(session.config, 'com.quor.e2e.windows', 'last-url.txt');
        assert.equal(await fs.readFile(file, 'utf8'), last);

        session.launch(APP);
        assert.equal((await reports.wait('restored-2')).value, last);
    });
});

describe('a page', { concurrency: false }, () => {
    test('opens a visible window for a blank pop-up', async () => {
        site.serve('/start.html', page(`
            <button id="open" style="position:fixed;inset:0;width:100%;height:100%"
                onclick="quorReport('opened', window.open('about:blank') !== null)">open</button>`));
        session = await startSession();
        session.launch(APP);
        await waitFor(async () => (await visibleWindows(PRODUCT_NAME)).length === 1, 'the main window');
        const [main] = await visibleWindows(PRODUCT_NAME);
        await run('xdotool', ['mousemove', '--window', main, '100', '100', 'click', '1'], { env: session.env });
        assert.equal((await reports.wait('opened')).value, true);
        await waitFor(async () => (await visibleWindows('about:blank')).length === 1, 'the pop-up');
    });
});
