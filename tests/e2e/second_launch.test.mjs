// A second launch of the running application, its activation shortcut, and its tray menu and icon,
// with the real GTK backend under Xvfb (the tray reached through a stand-in tray host or a test
// system tray, see the harness):
// - quor-test-second-launch (tests/documents/second-launch): starts to the tray, with the tray on,
//   the activation shortcut Ctrl+Alt+Q and the last address restored;
// - quor-test-multi-window (tests/documents/multi-window): multi-window mode, with the tray on.
//
// Shown and hidden are read from the X server: a window is shown when `xdotool search
// --onlyvisible` lists it, i.e. its map state is viewable. Xvfb runs no window manager, so showing
// and hiding a GTK window maps and unmaps it at once, with no reparenting and no iconic state in
// between; the map state is exactly what the application last asked for. A page's
// visibilitychange would instead report the web view's own idea of being visible, one step
// further from what the user sees.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { PORT_A, page, siteAndSessions, sleep, startTrayHost, waitFor } from './harness/index.mjs';

const run = promisify(execFile);

const SECOND_LAUNCH = {
    app: 'quor-test-second-launch',
    title: 'Quor Second Launch',
    identifier: 'com.quor.e2e.second-launch',
    startUrl: `http://127.0.0.1:${PORT_A}/start.html`,
};
const MULTI_WINDOW = {
    app: 'quor-test-multi-window',
    title: 'Quor Multi Window',
    identifier: 'com.quor.e2e.multi-window',
};
// The application ignores a press of its shortcut within this long of the previous accepted
// press, or of the shortcut's registration.
const SHORTCUT_DEBOUNCE_MS = 300;
const SHORTCUT = 'ctrl+alt+q';

const fixture = siteAndSessions();
const { reports } = fixture;

const loads = () => reports.list.filter((report) => report.name === 'loaded').length;

async function waitForShown(title, count = 1) {
    await waitFor(async () => (await fixture.session.visibleWindows(title)).length === count,
        `${count} shown window(s) titled "${title}"`);
}

async function waitForHidden(title) {
    await waitFor(async () => (await fixture.session.visibleWindows(title)).length === 0, `"${title}" hidden`);
}

// Starts quor-test-second-launch and waits until its page has loaded in the hidden main window.
// `prepare(session)` runs before the launch and starts a tray (the application starts in the tray
// only where one shows its icon); its answer comes back as `extra`. `env(session)` adds to the
// application's environment.
async function launchHidden(prepare = startTrayHost, env = () => ({}), sessionOptions = {}) {
    fixture.site.serve('/start.html', page('<script>quorReport("loaded", location.href);</script>'));
    const session = await fixture.startSession(sessionOptions);
    const extra = await prepare(session);
    const app = session.launch(SECOND_LAUNCH.app, [], { env: env(session) });
    await reports.wait('loaded');
    assert.deepEqual(await session.visibleWindows(SECOND_LAUNCH.title), [], 'started to the tray');
    return { app, extra };
}

const xdotool = (...args) => run('xdotool', args, { env: fixture.session.env });

// Puts a one-colour image where the configured tray icon path points, relative to the working
// folder (the session's home). The path names an .ico file; the image is read by its content, here
// a PNG that ImageMagick writes, for one colour, with a 1-bit palette.
async function writeTrayImage(session, colour) {
    await fs.mkdir(path.join(session.home, 'png'));
    await run('convert', ['-size', '64x64', `xc:${colour}`, `png:${path.join(session.home, 'png', 'tolvine_256.ico')}`]);
}

const trayLines = (app) => app.stderr.filter((line) => /tray/i.test(line));

describe('a second launch', { concurrency: false }, () => {
    test('brings the hidden main window back focused, builds nothing and exits 0', async () => {
        const { app: first } = await launchHidden();
        const second = fixture.session.launch(SECOND_LAUNCH.app, ['--ignored', 'quor://arguments']);
        assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stderr.join('\n'));
        await waitForShown(SECOND_LAUNCH.title);
        const [main] = await fixture.session.visibleWindows(SECOND_LAUNCH.title);
        await waitFor(async () => (await xdotool('getwindowfocus')).stdout.trim() === main, 'the main window focused');
        assert.equal(loads(), 1, 'neither a page load in the second process nor a reload in the first');
        assert.equal(first.child.exitCode, null, 'the first instance runs on');
    });

    test('from another workspace brings the window to the workspace the user is on, raised and focused', async () => {
        await launchHidden(startTrayHost, () => ({}), { windowManager: true });
        const launchAgain = async (env = {}) => {
            const second = fixture.session.launch(SECOND_LAUNCH.app, [], { env });
            assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stderr.join('\n'));
        };
        await launchAgain();
        await waitForShown(SECOND_LAUNCH.title);
        const [main] = await fixture.session.visibleWindows(SECOND_LAUNCH.title);
        // The window stays on the second workspace while the user goes back to the first.
        await xdotool('set_desktop_for_window', main, '1');
        await xdotool('set_desktop', '0');
        await waitFor(async () => (await xdotool('get_desktop')).stdout.trim() === '0', 'the first workspace');

        // As a launcher starts it: with a startup id that carries the time of the user's click.
        await launchAgain({ DESKTOP_STARTUP_ID: `launcher-1_TIME${Date.now() % 2 ** 31}` });
        await waitFor(async () => (await xdotool('get_desktop_for_window', main).catch(() => ({ stdout: '' }))).stdout.trim() === '0',
            'the window on the current workspace');
        await waitFor(async () => (await xdotool('getwindowfocus')).stdout.trim() === main, 'the main window focused');
    });

    test('in multi-window mode opens window quor-1 and leaves the main window as it was', async () => {
        // Both windows load this page; it quits the application once the test lets /quit answer,
        // so that the window-state file lists the labels of all windows.
        const held = [];
        fixture.site.serve('/quit', (request, response) => held.push(response));
        fixture.site.serve('/start.html', page(`<script>
            quorReport('loaded', location.href);
            fetch('/quit').then(() => window.quorShell.invoke('quit_app', {}));
        </script>`));
        const session = await fixture.startSession();
        const first = session.launch(MULTI_WINDOW.app);
        await waitForShown(MULTI_WINDOW.title);
        const [main] = await session.visibleWindows(MULTI_WINDOW.title);

        const second = session.launch(MULTI_WINDOW.app);
        assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stderr.join('\n'));
        await waitForShown(MULTI_WINDOW.title, 2);
        assert.ok((await session.visibleWindows(MULTI_WINDOW.title)).includes(main));
        await waitFor(() => held.length === 2, 'both windows waiting to quit');
        assert.equal(loads(), 2, 'one page load each, none in the second process');

        for (const response of held) response.end();
        assert.deepEqual(await first.exited, { code: 0, signal: null });
        const state = JSON.parse(await fs.readFile(
            path.join(session.config, MULTI_WINDOW.identifier, '.window-state.json'), 'utf8'));
        assert.deepEqual(Object.keys(state).sort(), ['quor', 'quor-1']);
    });
});

describe('the activation shortcut', { concurrency: false }, () => {
    test('pressed with xdotool shows and hides the application, once per press', async () => {
        await launchHidden();
        // The shortcut was registered during start-up; a press that soon would be ignored.
        await sleep(SHORTCUT_DEBOUNCE_MS);

        await xdotool('key', SHORTCUT);
        await waitForShown(SECOND_LAUNCH.title);
        await sleep(SHORTCUT_DEBOUNCE_MS);
        await xdotool('key', SHORTCUT);
        await waitForHidden(SECOND_LAUNCH.title);
        await sleep(SHORTCUT_DEBOUNCE_MS);

        // Held past the debounce: the press shows the application and the release does nothing.
        await xdotool('keydown', SHORTCUT);
        await waitForShown(SECOND_LAUNCH.title);
        await sleep(SHORTCUT_DEBOUNCE_MS + 100);
        await xdotool('keyup', SHORTCUT);
        // The release is seen within a few tens of milliseconds; the next press must wait anyway.
        await sleep(SHORTCUT_DEBOUNCE_MS);
        assert.equal((await fixture.session.visibleWindows(SECOND_LAUNCH.title)).length, 1,
            'still shown after the release');
        await xdotool('key', SHORTCUT);
        await waitForHidden(SECOND_LAUNCH.title);
    });

    test('bound while the display goes away lets the application take its exit road, status 0', async () => {
        const { app } = await launchHidden();
        await fixture.session.stopDisplay();
        assert.deepEqual(await app.exited, { code: 0, signal: null }, app.stderr.join('\n'));
        await app.waitForLine(/^\[Quor\] Quitting: lost the connection to the display :\d+$/);
    });

    test('held by another program is reported once, and the application runs on', async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("loaded", location.href);</script>'));
        const session = await fixture.startSession();
        const holder = session.launch('quor-services-probe', ['--shortcut', 'Ctrl+Alt+Q']);
        assert.equal(await holder.waitForLine(/^shortcut /), 'shortcut ok');
        const app = session.launch(SECOND_LAUNCH.app);
        await app.waitForLine(/^\[Quor\] Failed to bind global shortcut 'CmdOrCtrl\+Alt\+Q': /);
        await reports.wait('loaded');
        assert.equal(app.child.exitCode, null);
        assert.equal(app.stderr.filter((line) => /global shortcut/.test(line)).length, 1, app.stderr.join('\n'));
    });
});

describe('the tray menu', { concurrency: false }, () => {
    test('shows and hides the application, and quits it with status 0 saving the last address', async () => {
        const { app, extra: host } = await launchHidden(startTrayHost);
        const menu = await host.menuOf(app);
        assert.deepEqual((await menu.entries()).map((entry) => entry.label), ['Hide', 'Show', 'Quit']);

        await menu.choose('Show');
        await waitForShown(SECOND_LAUNCH.title);
        await menu.choose('Hide');
        await waitForHidden(SECOND_LAUNCH.title);
        await menu.choose('Quit');
        assert.deepEqual(await app.exited, { code: 0, signal: null });
        const folder = path.join(fixture.session.config, SECOND_LAUNCH.identifier);
        assert.equal(await fs.readFile(path.join(folder, 'last-url.txt'), 'utf8'), SECOND_LAUNCH.startUrl);
        assert.ok('quor' in JSON.parse(await fs.readFile(path.join(folder, '.window-state.json'), 'utf8')));
        const left = (await fs.readdir(fixture.session.runtime)).filter((name) => name.startsWith('quor'));
        assert.deepEqual(left, [], 'nothing of the tray left in the runtime folder');
    });

    test('in multi-window mode lists New Window first, which opens a further window', async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("loaded", location.href);</script>'));
        const session = await fixture.startSession();
        const host = await startTrayHost(session);
        const app = session.launch(MULTI_WINDOW.app);
        await waitForShown(MULTI_WINDOW.title);
        const menu = await host.menuOf(app);
        assert.deepEqual((await menu.entries()).map((entry) => entry.label), ['New Window', 'Hide', 'Show', 'Quit']);

        await menu.choose('New Window');
        await waitForShown(MULTI_WINDOW.title, 2);
    });
});

describe('the tray icon on a D-Bus panel', { concurrency: false }, () => {
    test('a left click shows and hides the application, a middle click does not, and the menu speaks the user\'s language', async () => {
        const { app, extra: host } = await launchHidden(startTrayHost, () => ({ LANG: 'zh_TW.UTF-8' }));
        const item = await host.itemOf(app);
        await item.activate();
        await waitForShown(SECOND_LAUNCH.title);
        await item.activate();
        await waitForHidden(SECOND_LAUNCH.title);
        // Had the middle click toggled, this left click would hide the windows again.
        await item.secondaryActivate();
        await item.activate();
        await waitForShown(SECOND_LAUNCH.title);

        const menu = await item.menu();
        assert.deepEqual((await menu.entries()).map((entry) => entry.label), ['隱藏', '顯示', '結束']);
        await menu.choose('隱藏');
        await waitForHidden(SECOND_LAUNCH.title);

        // A panel that leaves the menu to the item: the application opens its own where asked,
        // and it holds the keyboard, its first entry being Hide.
        await menu.choose('顯示');
        await waitForShown(SECOND_LAUNCH.title);
        const shown = await fixture.session.visibleWindows(SECOND_LAUNCH.title);
        await item.contextMenu(40, 40);
        await waitFor(async () => {
            const { stdout } = await xdotool('search', '--onlyvisible', '--pid', String(app.pid)).catch(() => ({ stdout: '' }));
            return stdout.split('\n').filter(Boolean).some((id) => !shown.includes(id));
        }, 'the tray menu opened by the application');
        await xdotool('key', 'Down', 'Return');
        await waitForHidden(SECOND_LAUNCH.title);
        assert.deepEqual(app.stderr.filter((line) => /trigger event/.test(line)), [], 'the menu opened without a warning');
    });

    test('a panel started after the application gets the icon, and gets it again after a restart', async () => {
        // With no tray at the start, the application starts shown rather than out of sight.
        fixture.site.serve('/start.html', page('<script>quorReport("loaded", location.href);</script>'));
        const session = await fixture.startSession();
        await writeTrayImage(session, 'rgb(255,0,0)');
        const app = session.launch(SECOND_LAUNCH.app);
        await waitForShown(SECOND_LAUNCH.title);
        assert.deepEqual(trayLines(app), [
            '[Quor] No system tray shows the tray icon: no tray host runs on the session bus and no X11 system tray on the display',
            '[Quor] No system tray to start in: the window is shown instead',
        ]);

        const first = await startTrayHost(session);
        const item = await first.itemOf(app);
        // The configured image itself, as alpha, red, green, blue bytes; the smallest size first.
        const [smallest] = await item.pixmaps();
        assert.deepEqual([smallest.width, smallest.height], [16, 16]);
        assert.deepEqual([...new Set(smallest.bytes.map((byte, index) => `${index % 4}:${byte}`))],
            ['0:255', '1:255', '2:0', '3:0'], 'opaque red');
        await item.activate();
        await waitForHidden(SECOND_LAUNCH.title);

        await first.stop();
        const second = await startTrayHost(session);
        await (await second.itemOf(app)).activate();
        await waitForShown(SECOND_LAUNCH.title);
    });

    test('a runtime folder that cannot hold files still gives a running application with its tray', async () => {
        const notAFolder = (session) => path.join(session.root, 'runtime-file');
        const { app, extra: host } = await launchHidden(async (session) => {
            await fs.writeFile(notAFolder(session), '');
            return startTrayHost(session);
        }, (session) => ({ XDG_RUNTIME_DIR: notAFolder(session) }));
        const menu = await host.menuOf(app);
        await menu.choose('Show');
        await waitForShown(SECOND_LAUNCH.title);
        assert.equal(app.child.exitCode, null);
        assert.deepEqual(trayLines(app), [], 'the tray needs no file');
    });
});

// An X11 system tray (quor-tray-manager), for the icon that GTK shows where no tray host runs.
async function startTrayManager(session) {
    const tray = session.launch('quor-tray-manager');
    await tray.waitForLine(/^ready$/);
    return tray;
}

// The window id of the application's icon in the tray. The shell's own icon from the start is
// replaced during set-up, before the session bus has told whether a panel runs: only the
// configured icon ever docks.
async function trayIcon(tray) {
    const ids = (event) => tray.stdout.filter((line) => line.startsWith(`${event} `)).map((line) => line.split(' ')[1]);
    return waitFor(() => {
        const docked = ids('docked');
        return docked.length === 1 && ids('undocked').length === 0 ? docked[0] : null;
    }, 'the tray icon of the application');
}

// The colour of the middle of a window on the screen, as "r,g,b".
async function middleColour(window) {
    const { stdout } = await xdotool('getwindowgeometry', window);
    const [, x, y] = /Position: (\d+),(\d+)/.exec(stdout).map(Number);
    const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(stdout).map(Number);
    return fixture.session.pixel(x + Math.floor(width / 2), y + Math.floor(height / 2));
}

describe('the tray icon', { concurrency: false }, () => {
    test('shows the configured image, read relative to the working folder, named after the product', async () => {
        const { app, extra: tray } = await launchHidden(async (session) => {
            await writeTrayImage(session, 'rgb(255,0,0)');
            return startTrayManager(session);
        });
        const icon = await trayIcon(tray);
        assert.equal(await middleColour(icon), '255,0,0');
        // What a panel's tooltip or a screen reader says of the icon.
        assert.equal((await xdotool('getwindowname', icon)).stdout.trim(), SECOND_LAUNCH.title);
        assert.deepEqual(trayLines(app), []);
    });

    test('toggles the application on a left click; a right click opens the menu instead', async () => {
        const { app, extra: tray } = await launchHidden(startTrayManager);
        const icon = await trayIcon(tray);
        assert.notEqual(await middleColour(icon), '255,0,0', 'without the configured file, another image');
        assert.deepEqual(trayLines(app), [], 'a missing file falls back silently');
        const click = (button) => xdotool('mousemove', '--window', icon, '4', '4', 'click', button);

        await click('1');
        await waitForShown(SECOND_LAUNCH.title);
        await click('1');
        await waitForHidden(SECOND_LAUNCH.title);
        await click('1');
        await waitForShown(SECOND_LAUNCH.title);

        // The icon hears the right button before the menu opens: once the menu shows, a toggle by
        // the right click would have happened.
        const shown = [...await fixture.session.visibleWindows(SECOND_LAUNCH.title), icon];
        await click('3');
        await waitFor(async () => {
            const { stdout } = await xdotool('search', '--onlyvisible', '--pid', String(app.pid)).catch(() => ({ stdout: '' }));
            return stdout.split('\n').filter(Boolean).some((id) => !shown.includes(id));
        }, 'the tray menu');
        assert.equal((await fixture.session.visibleWindows(SECOND_LAUNCH.title)).length, 1, 'the right click toggled nothing');
        // The menu holds the keyboard: its first entry is Hide.
        await xdotool('key', 'Down', 'Return');
        await waitForHidden(SECOND_LAUNCH.title);
    });

    test('outlives a tray that exits without handing it back, and docks again in the next one', async () => {
        const { app, extra: tray } = await launchHidden(startTrayManager);
        await trayIcon(tray);
        // Its windows go with it, the icon's window docked in one of them too.
        await tray.stop();
        const next = await startTrayManager(fixture.session);
        const icon = await trayIcon(next);
        await xdotool('mousemove', '--window', icon, '4', '4', 'click', '1');
        await waitForShown(SECOND_LAUNCH.title);
        assert.equal(app.child.exitCode, null);
        await app.waitForLine(/^\[Quor\] The system tray went away; the tray icon docks again when a tray comes back$/);
        app.child.kill('SIGTERM');
        assert.deepEqual(await app.exited, { code: 0, signal: null });
        assert.deepEqual(app.stderr.filter((line) => /X Window System error|CRITICAL/.test(line)), []);
    });
});
