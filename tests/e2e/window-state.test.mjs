// The main window's place and size kept between runs, under a real window manager (openbox), with
// quor-test-windows (tests/documents/windows: 1000x700, at least 400 wide, no minimum height): the
// window is moved and resized as its user does, through the window manager, and must come back
// exactly there after every way out (the tray's Quit with quor-test-second-launch); full screen
// is a passing state that never becomes the window's size, and a maximised window returns to its
// own size and place.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { page, siteAndSessions, startTrayHost, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-windows';
const TITLE = 'Quor Windows';
const IDENTIFIER = 'com.quor.e2e.windows';
// The session's screen (startSession).
const SCREEN = { width: 1280, height: 800 };

const fixture = siteAndSessions();
const xdotool = (...args) => run('xdotool', args, { env: fixture.session.env });

// The window's client area on the screen: {x, y, width, height}.
async function geometryOf(id) {
    const { stdout } = await xdotool('getwindowgeometry', '--shell', id);
    const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(stdout)[1]);
    return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

const same = (a, b) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

async function waitForGeometry(id, wanted, what) {
    let last;
    try {
        await waitFor(async () => same(last = await geometryOf(id), wanted), what, { timeout: 10000 });
    } catch (error) {
        error.message += `: ${JSON.stringify(last)} instead of ${JSON.stringify(wanted)}`;
        throw error;
    }
}

// Launches the application and answers it with its window, once the page is shown and the window
// manager has placed the window.
async function launch(session) {
    fixture.reports.list.length = 0;
    const app = session.launch(APP);
    await fixture.reports.wait('shown');
    const [id] = await waitFor(async () => {
        const windows = await session.visibleWindows(TITLE);
        return windows.length === 1 && windows;
    }, 'the window on screen');
    await xdotool('windowfocus', '--sync', id);
    return { app, id };
}

// Moves and resizes the window through the window manager, as its user's drag would, and answers
// where it then is.
async function moveAndResize(id, { x, y, width, height }) {
    await xdotool('windowmove', id, String(x), String(y));
    await xdotool('windowsize', id, String(width), String(height));
    return waitFor(async () => {
        const now = await geometryOf(id);
        return now.width === width && now.height === height && now;
    }, 'the window moved and resized');
}

const exitRoads = {
    'ctrl+q': () => xdotool('key', 'ctrl+q'),
    'ctrl+w': () => xdotool('key', 'ctrl+w'),
    SIGTERM: (app) => app.child.kill('SIGTERM'),
};

async function leave(road, { app, id }) {
    await xdotool('windowfocus', '--sync', id);
    await exitRoads[road](app, id);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
}

describe('a moved and resized window', { concurrency: false }, () => {
    for (const road of Object.keys(exitRoads)) {
        test(`comes back where its user left it after ${road}`, async () => {
            fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
            const session = await fixture.startSession({ windowManager: true });
            const first = await launch(session);
            const left = await moveAndResize(first.id, { x: 150, y: 100, width: 900, height: 600 });
            await leave(road, first);

            const again = await launch(session);
            await waitForGeometry(again.id, left, 'the window where it was left');
        });
    }
});

describe('a window quit from the tray', { concurrency: false }, () => {
    // quor-test-second-launch (tests/documents/second-launch): starts to the tray, with the tray
    // on; a D-Bus panel shows it.
    const TRAY_APP = 'quor-test-second-launch';
    const TRAY_TITLE = 'Quor Second Launch';

    async function showFromTheTray(session, host) {
        fixture.reports.list.length = 0;
        const app = session.launch(TRAY_APP);
        await fixture.reports.wait('shown');
        const menu = await host.menuOf(app);
        await menu.choose('Show');
        const [id] = await waitFor(async () => {
            const windows = await session.visibleWindows(TRAY_TITLE);
            return windows.length === 1 && windows;
        }, 'the window shown from the tray');
        return { app, id, menu };
    }

    test('comes back where its user left it', async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
        const session = await fixture.startSession({ windowManager: true });
        const host = await startTrayHost(session);
        const first = await showFromTheTray(session, host);
        const left = await moveAndResize(first.id, { x: 150, y: 100, width: 900, height: 600 });
        await first.menu.choose('Quit');
        assert.deepEqual(await first.app.exited, { code: 0, signal: null });

        const again = await showFromTheTray(session, host);
        await waitForGeometry(again.id, left, 'the window where it was left');
    });
});

describe('full screen', { concurrency: false }, () => {
    // F11 is the page's full-screen key; it switches the window's full screen.
    async function toggleFullScreen(id, wanted, what) {
        await xdotool('windowfocus', '--sync', id);
        await xdotool('key', 'F11');
        await waitForGeometry(id, wanted, what);
    }

    for (const [what, presses] of [['left again', 2], ['still on when quitting', 1]]) {
        test(`${what} brings the window back at its own size and place, not full screen`, async () => {
            fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
            const session = await fixture.startSession({ windowManager: true });
            const first = await launch(session);
            const left = await moveAndResize(first.id, { x: 150, y: 100, width: 900, height: 600 });
            await toggleFullScreen(first.id, { x: 0, y: 0, ...SCREEN }, 'full screen');
            if (presses === 2) await toggleFullScreen(first.id, left, 'the window back from full screen');
            await leave('ctrl+q', first);
            const saved = JSON.parse(await fs.readFile(path.join(session.config, IDENTIFIER, '.window-state.json'), 'utf8'));
            assert.equal(saved.quor.fullscreen, false);

            const again = await launch(session);
            await waitForGeometry(again.id, left, 'the window at its own size and place');
        });
    }
});

describe('a maximised window', { concurrency: false }, () => {
    // A double click on the window manager's title bar, above the window.
    async function doubleClickTitleBar(id) {
        const absolute = async (window) => {
            const { stdout } = await run('xwininfo', ['-id', window], { env: fixture.session.env });
            const value = (name) => Number(new RegExp(`Absolute upper-left ${name}:\\s+(-?\\d+)`).exec(stdout)[1]);
            return { x: value('X'), y: value('Y') };
        };
        const { stdout } = await run('xwininfo', ['-tree', '-id', id], { env: fixture.session.env });
        const frame = await absolute(/Parent window id: (0x[0-9a-f]+)/.exec(stdout)[1]);
        const client = await absolute(id);
        await xdotool('mousemove', String(frame.x + 200), String(Math.floor((frame.y + client.y) / 2)),
            'click', '--repeat', '2', '--delay', '60', '1');
    }

    test('comes back maximised and returns to its own size and place', async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
        const session = await fixture.startSession({ windowManager: true });
        const first = await launch(session);
        const left = await moveAndResize(first.id, { x: 150, y: 100, width: 900, height: 600 });
        await doubleClickTitleBar(first.id);
        await waitFor(async () => (await geometryOf(first.id)).width === SCREEN.width, 'the window maximised');
        await leave('ctrl+q', first);

        const again = await launch(session);
        await waitFor(async () => (await geometryOf(again.id)).width === SCREEN.width, 'the window maximised again');
        await doubleClickTitleBar(again.id);
        await waitForGeometry(again.id, left, 'the window back at its own size and place');
    });
});

describe('a minimum width alone', { concurrency: false }, () => {
    test('leaves the height free: the window can be made shorter than it opened, not narrower than the minimum', async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
        const session = await fixture.startSession({ windowManager: true });
        const { id } = await launch(session);
        await xdotool('windowsize', id, '200', '250');
        await waitFor(async () => {
            const { width, height } = await geometryOf(id);
            return width === 400 && height === 250;
        }, 'the window 400 wide (its minimum) and 250 high');
    });
});
