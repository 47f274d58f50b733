// Damaged files of an earlier run in the application's configuration folder: a `last-url.txt`
// and a `.window-state.json` holding garbage, nothing, binary bytes, a huge text, or an address
// that must not be opened. The application (quor-test-faults, tests/documents/faults, which
// restores the last URL) passes over them: it starts, shows its window and the configured page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';

import { MiB, PORT_A, Reports, page, startServer, startSession, waitFor } from './harness/index.mjs';

const APP = 'quor-test-faults';
const TITLE = 'Quor Faults';
const START_URL = `http://127.0.0.1:${PORT_A}/faults.html`;

let reports;
let site;
let session;
let folder;

before(async () => {
    reports = new Reports();
    site = await startServer(PORT_A, reports);
    site.serve('/faults.html', page('<script>quorReport("shown", location.href);</script>'));
    site.serve('/restored.html', page('<script>quorReport("shown", location.href);</script>'));
    // One session for all cases: every launch finds the files a case wrote just before.
    session = await startSession();
    folder = path.join(session.config, 'com.quor.e2e.faults');
    await fs.mkdir(folder, { recursive: true });
});

after(async () => {
    await session?.close();
    await site?.close();
});

// Writes the given files (text or bytes; absent ones are removed), launches the application,
// and answers the address its window showed first, once the window is on screen.
async function startWith({ lastUrl, windowState }) {
    for (const [name, content] of [['last-url.txt', lastUrl], ['.window-state.json', windowState]]) {
        const file = path.join(folder, name);
        if (content === undefined) await fs.rm(file, { force: true });
        else await fs.writeFile(file, content);
    }
    reports.list.length = 0;
    const app = session.launch(APP);
    try {
        const shown = await reports.wait('shown', { timeout: 20000 });
        await waitFor(async () => (await session.visibleWindows(TITLE)).length === 1, 'the window on screen');
        assert.equal(app.child.exitCode, null, 'the application is still running');
        return { shown: shown.value, app };
    } finally {
        await app.stop();
    }
}

const huge = (text) => Buffer.alloc(64 * MiB, text);

describe('a damaged last-url.txt', { concurrency: false }, () => {
    test('a valid stored address is opened (the file is read from where the cases write it)', async () => {
        const restored = `http://127.0.0.1:${PORT_A}/restored.html?from=last-url`;
        assert.equal((await startWith({ lastUrl: restored })).shown, restored);
    });

    const cases = [
        ['garbage text', 'this is not an address at all'],
        ['an empty file', ''],
        ['binary bytes', crypto.randomBytes(4096)],
        ['invalid UTF-8 around an address', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(`http://127.0.0.1:${PORT_A}/restored.html`)])],
        ['a huge text', huge('x')],
        ['an http address too long for any web view', `http://127.0.0.1:${PORT_A}/restored.html?${'a'.repeat(8 * MiB)}`],
        ['an address without a scheme', `127.0.0.1:${PORT_A}/restored.html`],
        ['a relative path', '/restored.html'],
        ['an ftp address', `ftp://127.0.0.1:${PORT_A}/restored.html`],
        ['a javascript: address', "javascript:location.href='/restored.html'"],
        ['a file: address', 'file:///etc/passwd'],
        ['an address followed by a second line', `http://127.0.0.1:${PORT_A}/restored.html\nhttp://127.0.0.1:${PORT_A}/restored.html`],
    ];
    for (const [what, lastUrl] of cases) {
        test(`holding ${what} is ignored and the configured page opens`, async () => {
            assert.equal((await startWith({ lastUrl })).shown, START_URL);
        });
    }
});

describe('a damaged .window-state.json', { concurrency: false }, () => {
    const cases = [
        ['garbage text', 'not json {'],
        ['an empty file', ''],
        ['binary bytes', crypto.randomBytes(4096)],
        ['a huge text', huge(' ')],
        ['a huge JSON document', `{"quor": {"width": 800, "height": 600}, "pad": "${'p'.repeat(64 * MiB)}"}`],
        ['deeply nested arrays', `${'['.repeat(100000)}${']'.repeat(100000)}`],
        ['a JSON value that is not an object', '[1, 2, 3]'],
        ['members of the wrong types', JSON.stringify({ quor: { width: 'wide', height: null, x: [], y: {}, maximized: 'yes', visible: 0 } })],
        ['sizes and positions out of range', JSON.stringify({ quor: { width: 4294967295, height: 4294967295, x: -2147483648, y: 2147483647, prev_x: 1e300, prev_y: -1e300 } })],
        ['a window far larger than any screen', JSON.stringify({ quor: { width: 100000, height: 100000, x: 0, y: 0 } })],
        ['a window stored off screen and hidden', JSON.stringify({ quor: { width: 800, height: 600, x: -50000, y: 50000, visible: false } })],
    ];
    for (const [what, windowState] of cases) {
        test(`holding ${what} is ignored and the application starts`, async () => {
            assert.equal((await startWith({ windowState })).shown, START_URL);
        });
    }
});
