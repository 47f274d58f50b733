// Windows of the application (quor-test-windows, tests/documents/windows): the main window shows
// once its first page has loaded, the last address comes back at the next start, and a page's
// blank pop-up opens a window.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { PORT_A, page, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-windows';
const PRODUCT_NAME = 'Quor Windows';
const START_URL = `http://127.0.0.1:${PORT_A}/start.html`;

const fixture = siteAndSessions();

describe('the main window', { concurrency: false }, () => {
    test('appears once its first page has loaded, titled with the product name', async () => {
        // The page is held until the test has looked: the window exists and its page is loading.
        let requested;
        const pageRequested = new Promise((resolve) => { requested = resolve; });
        fixture.site.serve('/start.html', (request, response) => requested(response));
        const session = await fixture.startSession();
        session.launch(APP);
        const response = await pageRequested;
        assert.deepEqual(await session.visibleWindows(PRODUCT_NAME), [], 'hidden while the page loads');
        response.writeHead(200, { 'content-type': 'text/html', 'cache-control': 'no-store' });
        response.end(page('<script>quorReport("start", location.href);</script>'));
        assert.equal((await fixture.reports.wait('start')).value, START_URL);
        await waitFor(async () => (await session.visibleWindows(PRODUCT_NAME)).length === 1, 'the window');
    });

    test('writes its exact last address when closed and opens it at the next start', async () => {
        const last = `http://127.0.0.1:${PORT_A}/next.html?a=1&b=two#part`;
        let visits = 0;
        fixture.site.serve('/start.html', page(`<script>location.href = ${JSON.stringify(last)};</script>`));
        fixture.site.serve('/next.html', (request, response) => {
            visits += 1;
            const body = visits === 1
                ? '<script>addEventListener("load", () => window.quorShell.currentWindow.close());</script>'
                : `<script>quorReport("restored-${visits}", location.href);</script>`;
            response.writeHead(200, { 'content-type': 'text/html', 'cache-control': 'no-store' });
            response.end(page(body));
        });
        const session = await fixture.startSession();
        const first = session.launch(APP);
        await first.exited;
        const file = path.join(session.config, 'com.quor.e2e.windows', 'last-url.txt');
        assert.equal(await fs.readFile(file, 'utf8'), last);

        session.launch(APP);
        assert.equal((await fixture.reports.wait('restored-2')).value, last);
    });
});

describe('a page', { concurrency: false }, () => {
    test('opens a visible window for a blank pop-up', async () => {
        fixture.site.serve('/start.html', page(`
            <button id="open" style="position:fixed;inset:0;width:100%;height:100%"
                onclick="quorReport('opened', window.open('about:blank') !== null)">open</button>`));
        const session = await fixture.startSession();
        session.launch(APP);
        await waitFor(async () => (await session.visibleWindows(PRODUCT_NAME)).length === 1, 'the main window');
        const [main] = await session.visibleWindows(PRODUCT_NAME);
        await run('xdotool', ['mousemove', '--window', main, '100', '100', 'click', '1'], { env: session.env });
        assert.equal((await fixture.reports.wait('opened')).value, true);
        await waitFor(async () => (await session.visibleWindows('about:blank')).length === 1, 'the pop-up');
    });
});
