// The main window's place and size kept between runs, under real window managers of two families
// (openbox reports a window's new state before its geometry, icewm the geometry first), with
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

// The window managers every placement test runs under.
const MANAGERS = ['openbox', 'icewm'];

const xwininfo = async (...args) => (await run('xwininfo', args, { env: fixture.session.env })).stdout;

// The window manager's frame around a window: the ancestor whose parent is the root window.
async function frameOf(id) {
    let window = id;
    for (;;) {
        const tree = await xwininfo('-tree', '-id', window);
        const parent = /Parent window id: (0x[0-9a-f]+)( \(the root window\))?/.exec(tree);
        if (parent[2]) return window;
        window = parent[1];
    }
}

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

// quor-test-second-launch (tests/documents/second-launch): starts to the tray, with the tray on; a
// D-Bus panel shows it.
const TRAY_APP = 'quor-test-second-launch';
const TRAY_TITLE = 'Quor Second Launch';

async function showFromTheTray(session, host) {
    fixture.reports.list.length = 0;
    const app = session.launch(TRAY_APP);
    await fixture.reports.wait('shown');
    const menu = await host.menuOf(app);
    await menu.choose('Show');
    const id = await shownWindow(session);
    return { app, id, menu };
}

async function shownWindow(session) {
    const [id] = await waitFor(async () => {
        const windows = await session.visibleWindows(TRAY_TITLE);
        return windows.length === 1 && windows;
    }, 'the window shown from the tray');
    return id;
}

describe('a window quit from the tray', { concurrency: false }, () => {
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

for (const windowManager of MANAGERS) {
    describe(`a window hidden and shown again from the tray under ${windowManager}`, { concurrency: false }, () => {
        test('stays where its user left it', async () => {
            fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
            const session = await fixture.startSession({ windowManager });
            const host = await startTrayHost(session);
            const { id, menu } = await showFromTheTray(session, host);
            const left = await moveAndResize(id, { x: 150, y: 100, width: 900, height: 600 });
            await menu.choose('Hide');
            await waitFor(async () => (await session.visibleWindows(TRAY_TITLE)).length === 0, 'the window hidden');
            await menu.choose('Show');
            await waitForGeometry(await shownWindow(session), left, 'the window where it was left');
        });
    });
}

// F11 is the page's full-screen key; it switches the window's full screen.
async function toggleFullScreen(id, wanted, what) {
    await xdotool('windowfocus', '--sync', id);
    await xdotool('key', 'F11');
    await waitForGeometry(id, wanted, what);
}

// A double click on the window manager's title bar, above the window: maximises it, or gives it
// back its own size and place.
async function doubleClickTitleBar(id) {
    const absolute = async (window) => {
        const info = await xwininfo('-id', window);
        const value = (name) => Number(new RegExp(`Absolute upper-left ${name}:\\s+(-?\\d+)`).exec(info)[1]);
        return { x: value('X'), y: value('Y') };
    };
    const frame = await absolute(await frameOf(id));
    const client = await absolute(id);
    await xdotool('mousemove', String(client.x + 200), String(Math.floor((Math.max(frame.y, 0) + client.y) / 2)),
        'click', '--repeat', '2', '--delay', '60', '1');
}

const isMaximised = async (id) => (await geometryOf(id)).width === SCREEN.width;

for (const windowManager of MANAGERS) {
    const start = async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
        return fixture.startSession({ windowManager });
    };
    const savedState = async (session) =>
        JSON.parse(await fs.readFile(path.join(session.config, IDENTIFIER, '.window-state.json'), 'utf8')).quor;

    describe(`full screen under ${windowManager}`, { concurrency: false }, () => {
        for (const [what, presses] of [['left again', 2], ['still on when quitting', 1]]) {
            test(`${what} brings the window back at its own size and place, not full screen`, async () => {
                const session = await start();
                const first = await launch(session);
                const left = await moveAndResize(first.id, { x: 150, y: 100, width: 900, height: 600 });
                await toggleFullScreen(first.id, { x: 0, y: 0, ...SCREEN }, 'full screen');
                if (presses === 2) await toggleFullScreen(first.id, left, 'the window back from full screen');
                await leave('ctrl+q', first);
                assert.equal((await savedState(session)).fullscreen, false);

                const again = await launch(session);
                await waitForGeometry(again.id, left, 'the window at its own size and place');
            });
        }
    });

    describe(`a maximised window under ${windowManager}`, { concurrency: false }, () => {
        for (const [what, fullScreenToo] of [['', false], [', also when full screen at the end', true]]) {
            test(`comes back maximised and returns to its own size and place${what}`, async () => {
                const session = await start();
                const first = await launch(session);
                const left = await moveAndResize(first.id, { x: 150, y: 100, width: 900, height: 600 });
                await doubleClickTitleBar(first.id);
                await waitFor(() => isMaximised(first.id), 'the window maximised');
                if (fullScreenToo) await toggleFullScreen(first.id, { x: 0, y: 0, ...SCREEN }, 'full screen');
                await leave('ctrl+q', first);
                const saved = await savedState(session);
                assert.deepEqual([saved.width, saved.height, saved.maximized], [left.width, left.height, true]);

                const again = await launch(session);
                await waitFor(() => isMaximised(again.id), 'the window maximised again');
                await doubleClickTitleBar(again.id);
                await waitForGeometry(again.id, left, 'the window back at its own size and place');
            });
        }
    });
}

// Writes the window-state file as an earlier run left it.
async function writeSavedState(session, state) {
    await fs.mkdir(path.join(session.config, IDENTIFIER), { recursive: true });
    await fs.writeFile(path.join(session.config, IDENTIFIER, '.window-state.json'), JSON.stringify({ quor: state }));
}

const normalState = (x, y) => ({ width: 900, height: 600, x, y, prev_x: x, prev_y: y, maximized: false, visible: true, decorated: true, fullscreen: false });

// Most window managers keep a window they place on the screen themselves; without one (or with one
// that places windows where they ask, as fluxbox does) the window's own placement is all there is.
for (const windowManager of [false, ...MANAGERS]) {
    describe(`a window restored almost off the screen under ${windowManager || 'no window manager'}`, { concurrency: false }, () => {
        // Slivers of a 900x600 window: 5 px left of the screen, and 5 px above its bottom edge.
        for (const [where, x, y] of [['left of the screen', -895, 200], ['below the screen', 200, SCREEN.height - 5]]) {
            test(`comes back with enough on the screen to be grabbed: ${where}`, async () => {
                fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
                const session = await fixture.startSession({ windowManager });
                await writeSavedState(session, normalState(x, y));
                const { id } = await launch(session);
                let last;
                await waitFor(async () => {
                    last = await geometryOf(id);
                    return last.width === 900 && last.height === 600;
                }, 'the window at its saved size');
                // 100 px of its top edge across, and room below it.
                assert.ok(last.x + last.width >= 100 && last.x <= SCREEN.width - 100, JSON.stringify(last));
                assert.ok(last.y >= 0 && last.y <= SCREEN.height - 100, JSON.stringify(last));
            });
        }
    });
}

describe('decorations saved by an earlier run', { concurrency: false }, () => {
    test('give way to the configured ones', async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
        const session = await fixture.startSession({ windowManager: true });
        await writeSavedState(session, { ...normalState(150, 100), decorated: false });
        const { id } = await launch(session);
        // The window manager's frame: left, right, top and bottom, a title bar on top.
        const { stdout } = await run('xprop', ['-id', id, '_NET_FRAME_EXTENTS'], { env: session.env });
        const [, , top] = /= (.*)$/m.exec(stdout)[1].split(', ').map(Number);
        assert.ok(top > 0, stdout);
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
