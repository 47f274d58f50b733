// Damaged files of an earlier run in the application's configuration folder: a `last-url.txt`
// and a `.window-state.json` holding garbage, nothing, binary bytes, a huge text, or an address
// that must not be opened. The application (quor-test-faults, tests/documents/faults, which
// restores the last URL) passes over them: it starts, shows its window and the configured page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { MiB, PORT_A, Reports, page, startServer, startSession, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-faults';
const TITLE = 'Quor Faults';
const START_URL = `http://127.0.0.1:${PORT_A}/faults.html`;
// The session's screen (startSession).
const SCREEN = { width: 1280, height: 800 };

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
    try {
        await session?.close();
    } finally {
        await site?.close();
    }
});

// The window's place and size on the screen: {x, y, width, height}.
async function geometryOf(id) {
    const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id], { env: session.env });
    const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(stdout)[1]);
    return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

// Writes the given files (text or bytes; a function makes the entry itself; absent ones are
// removed), launches the application, and answers the address its window showed first, once the
// window is on screen, with its output so far.
async function startWith({ lastUrl, windowState }) {
    for (const [name, content] of [['last-url.txt', lastUrl], ['.window-state.json', windowState]]) {
        const file = path.join(folder, name);
        await fs.rm(file, { force: true, recursive: true });
        if (typeof content === 'function') await content(file);
        else if (content !== undefined) await fs.writeFile(file, content);
    }
    reports.list.length = 0;
    const app = session.launch(APP);
    try {
        const shown = await reports.wait('shown', { timeout: 20000 });
        const [id] = await waitFor(async () => {
            const windows = await session.visibleWindows(TITLE);
            return windows.length === 1 && windows;
        }, 'the window on screen');
        assert.equal(app.child.exitCode, null, 'the application is still running');
        return { shown: shown.value, geometry: await geometryOf(id), app };
    } finally {
        await app.stop();
    }
}

const huge = (text) => Buffer.alloc(64 * MiB, text);

// Entries under a stored file's name that are no stored file: each must be passed over at once
// (a FIFO must not be waited on), with a log line naming what lies there.
const shapes = [
    ['a FIFO', (file) => run('mkfifo', [file]), /not a regular file but a FIFO/],
    ['a directory', (file) => fs.mkdir(file), /not a regular file but a directory/],
    ['a link to a FIFO', async (file) => {
        const fifo = `${file}.fifo`;
        await fs.rm(fifo, { force: true });
        await run('mkfifo', [fifo]);
        await fs.symlink(fifo, file);
    }, /not a regular file but a FIFO/],
    // Reading it fails whoever reads (the tests run as root, so file modes keep nobody out).
    ['a file that cannot be read', (file) => fs.symlink('/proc/self/mem', file), /Input\/output error/],
];

describe('a damaged last-url.txt', { concurrency: false }, () => {
    test('a valid stored address is opened (the file is read from where the cases write it)', async () => {
        const restored = `http://127.0.0.1:${PORT_A}/restored.html?from=last-url`;
        assert.equal((await startWith({ lastUrl: restored })).shown, restored);
    });

    test('a stored address with blanks and a line break around it, as an editor leaves it, is opened', async () => {
        const restored = `http://127.0.0.1:${PORT_A}/restored.html?from=edited`;
        assert.equal((await startWith({ lastUrl: `  ${restored}\n` })).shown, restored);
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

describe('stored files that are not regular files', { concurrency: false }, () => {
    for (const [what, make, logged] of shapes) {
        test(`${what} under both names is passed over with a log line and the configured page opens`, async () => {
            const { shown, app } = await startWith({ lastUrl: make, windowState: make });
            assert.equal(shown, START_URL);
            await app.waitForLine(new RegExp(`Could not read the last URL: ${logged.source}`));
            await app.waitForLine(new RegExp(`Ignoring the window-state file .*\\.window-state\\.json: ${logged.source}`));
        });
    }
});

// Entries planted beside the window-state file, where an earlier version wrote its temporary file.
describe('the window state saved beside a planted entry', { concurrency: false }, () => {
    const planted = () => path.join(folder, '.window-state.json.partial');
    const cases = [
        ['a link to a file elsewhere', async (outside) => {
            await fs.writeFile(outside, 'outside');
            await fs.symlink(outside, planted());
        }],
        ['a FIFO', () => run('mkfifo', [planted()])],
    ];
    for (const [what, plant] of cases) {
        test(`${what}: quitting saves the state in a file of its own and touches nothing else`, async () => {
            const outside = path.join(session.root, 'outside.txt');
            await fs.rm(outside, { force: true });
            await fs.rm(planted(), { force: true });
            await plant(outside);
            const besideTheState = async () => (await fs.readdir(folder)).filter((name) => name.startsWith('.window-state.json.')).sort();
            const before = await besideTheState();
            try {
                const { app } = await startWith({});
                assert.deepEqual(await app.exited, { code: 0, signal: null }, 'quit at once');
                const file = path.join(folder, '.window-state.json');
                assert.ok((await fs.lstat(file)).isFile(), 'the state is a file of its own');
                assert.ok(JSON.parse(await fs.readFile(file, 'utf8')).quor, 'holding the window state');
                assert.deepEqual(await besideTheState(), before, 'no temporary file left');
                if (what.startsWith('a link')) assert.equal(await fs.readFile(outside, 'utf8'), 'outside');
            } finally {
                await fs.rm(planted(), { force: true });
            }
        });
    }
});

describe('a damaged .window-state.json', { concurrency: false }, () => {
    test('holding a window of 1x1 opens the window at the size it has with nothing saved, and saves that', async () => {
        const { geometry: usual } = await startWith({});
        const { geometry, app } = await startWith({ windowState: JSON.stringify({ quor: { width: 1, height: 1, x: 100, y: 50 } }) });
        assert.deepEqual({ width: geometry.width, height: geometry.height }, { width: usual.width, height: usual.height });
        assert.deepEqual(await app.exited, { code: 0, signal: null });
        const saved = JSON.parse(await fs.readFile(path.join(folder, '.window-state.json'), 'utf8'));
        assert.deepEqual({ width: saved.quor.width, height: saved.quor.height }, { width: usual.width, height: usual.height });
    });

    test('a valid saved state is applied (the file is read from where the cases write it)', async () => {
        const { geometry } = await startWith({ windowState: JSON.stringify({ quor: { width: 640, height: 480, x: 100, y: 50 } }) });
        assert.deepEqual(geometry, { x: 100, y: 50, width: 640, height: 480 });
    });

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
        ['a maximised window that returns off screen', JSON.stringify({ quor: { width: 800, height: 600, x: 0, y: 0, prev_x: 40000, prev_y: 0, maximized: true } })],
    ];
    for (const [what, windowState] of cases) {
        test(`holding ${what} is ignored and the application starts on screen`, async () => {
            const { shown, geometry } = await startWith({ windowState });
            assert.equal(shown, START_URL);
            const { x, y, width, height } = geometry;
            assert.ok(width <= SCREEN.width && height <= SCREEN.height, `no larger than the screen: ${JSON.stringify(geometry)}`);
            assert.ok(x < SCREEN.width && x + width > 0 && y < SCREEN.height && y + height > 0, `on the screen: ${JSON.stringify(geometry)}`);
        });
    }
});
