// The application in a Wayland session (weston): GTK takes its Wayland backend, as it does on GNOME
// and KDE, and the desktop's roads (window, keys, exit) hold there as on X11.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { fileURLToPath } from 'node:url';

import { PORT_A, busCall, executable, page, siteAndSessions, sleep, startTrayHost, waitFor, waitForBusName } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-windows';
const PRODUCT_NAME = 'Quor Windows';
const IDENTIFIER = 'com.quor.e2e.windows';

// Starts to the tray, with the tray on and the activation shortcut Ctrl+Alt+Q.
const SECOND_LAUNCH = { app: 'quor-test-second-launch', title: 'Quor Second Launch' };
// The application ignores a press of its shortcut within this long of the previous one.
const SHORTCUT_DEBOUNCE_MS = 300;
const PORTAL = fileURLToPath(new URL('harness/global_shortcuts_portal.py', import.meta.url));

const fixture = siteAndSessions();

const shown = async (session, app) => (await session.visibleWindowsOf(app.pid)).length === 1;
const waitForShown = (session, app) => waitFor(() => shown(session, app), 'the main window shown');
const waitForHidden = (session, app) => waitFor(async () => !(await shown(session, app)), 'the main window hidden');

// The desktop portal's GlobalShortcuts stand-in; `log` gets its calls.
async function startPortal(session) {
    const log = path.join(session.root, 'portal.log');
    session.spawnHelper('/usr/bin/python3', [PORTAL, log]);
    await waitForBusName(session, 'org.freedesktop.portal.Desktop');
    return {
        log: async () => (await fs.readFile(log, 'utf8').catch(() => '')).split('\n').filter(Boolean),
        press: (id) => busCall(session, 'org.freedesktop.portal.Desktop', '/org/quor/test', 'org.quor.test.GlobalShortcuts.Press', [`string:${id}`]),
    };
}

// quor-test-second-launch in a Wayland session, its page loaded; `prepare(session)` first.
async function launchSecondLaunch(prepare = async () => undefined) {
    fixture.site.serve('/start.html', page('<script>quorReport("loaded", location.href);</script>'));
    const session = await fixture.startSession({ wayland: true });
    const extra = await prepare(session);
    const app = session.launch(SECOND_LAUNCH.app);
    await fixture.reports.wait('loaded');
    return { session, app, extra };
}

describe('a Wayland session', { concurrency: false }, () => {
    test('shows the main window through the Wayland backend and takes keys typed into it', async () => {
        fixture.site.serve('/start.html', page(`<script>
            addEventListener('keydown', (event) => quorReport('key', event.key));
            // Keys typed before the page has the keyboard go nowhere.
            if (document.hasFocus()) quorReport('focused', true);
            else addEventListener('focus', () => quorReport('focused', true), { once: true });
        </script>`));
        const session = await fixture.startSession({ wayland: true });
        const app = session.launch(APP);
        await waitFor(async () => (await session.visibleWindowsOf(app.pid)).length === 1, 'the main window');
        assert.equal((await session.visibleWindows(PRODUCT_NAME)).length, 1);
        await fixture.reports.wait('focused');
        await run('xdotool', ['key', 'w'], { env: session.env });
        assert.equal((await fixture.reports.wait('key')).value, 'w');
        assert.ok(!app.stderr.some((line) => /X11|DISPLAY/.test(line)), app.stderr.join('\n'));
    });

    test('the Menu key opens the context menu of what has the focus', async () => {
        fixture.site.serve('/start.html', page(`<input autofocus><script>
            addEventListener('contextmenu', () => quorReport('contextmenu', document.activeElement.tagName));
            if (document.hasFocus()) quorReport('focused', true);
            else addEventListener('focus', () => quorReport('focused', true), { once: true });
        </script>`));
        const session = await fixture.startSession({ wayland: true });
        const app = session.launch(APP);
        await fixture.reports.wait('focused');
        await run('xdotool', ['key', 'Menu'], { env: session.env });
        assert.equal((await fixture.reports.wait('contextmenu')).value, 'INPUT');
        await waitFor(async () => (await session.popupsOf(app.pid)) === 1, 'the context menu shown');
        await run('xdotool', ['key', 'Escape'], { env: session.env });
        await waitFor(async () => (await session.popupsOf(app.pid)) === 0, 'the context menu closed');
    });

    test('losing the compositor saves the last address and the window state and exits with status 0', async () => {
        const second = `http://127.0.0.1:${PORT_A}/second.html`;
        fixture.site.serve('/start.html', page(`<script>location.replace(${JSON.stringify(second)});</script>`));
        fixture.site.serve('/second.html', page('<script>quorReport("second", location.href);</script>'));
        const session = await fixture.startSession({ wayland: true });
        const app = session.launch(APP);
        await fixture.reports.wait('second');
        await waitFor(async () => (await session.visibleWindowsOf(app.pid)).length === 1, 'the main window');
        await session.stopDisplay();
        assert.deepEqual(await app.exited, { code: 0, signal: null }, app.stderr.join('\n'));
        await app.waitForLine(/^\[Quor\] Quitting: lost the connection to the display wayland-quor$/);
        const folder = path.join(session.config, IDENTIFIER);
        assert.equal(await fs.readFile(path.join(folder, 'last-url.txt'), 'utf8'), second);
        assert.ok(JSON.parse(await fs.readFile(path.join(folder, '.window-state.json'), 'utf8')).quor);
    });

    test('keeps the size but saves no position: the X11 one saved before is left alone', async () => {
        fixture.site.serve('/start.html', page('<script>quorReport("shown", location.href);</script>'));
        const session = await fixture.startSession({ wayland: true });
        const folder = path.join(session.config, IDENTIFIER);
        const saved = { width: 900, height: 650, x: 200, y: 150, prev_x: 200, prev_y: 150, maximized: false, visible: true, decorated: true, fullscreen: false };
        await fs.mkdir(folder, { recursive: true });
        await fs.writeFile(path.join(folder, '.window-state.json'), JSON.stringify({ quor: saved }));
        const app = session.launch(APP);
        await fixture.reports.wait('shown');
        await waitForShown(session, app);
        app.child.kill('SIGTERM');
        assert.deepEqual(await app.exited, { code: 0, signal: null });
        const state = JSON.parse(await fs.readFile(path.join(folder, '.window-state.json'), 'utf8')).quor;
        assert.deepEqual(state, saved);
    });

    test('a Wayland display that does not answer is named in the failure', async () => {
        // Run outside the session's launches, which count any status but 0 as a failure.
        const session = await fixture.startSession();
        const { DISPLAY: _display, ...env } = { ...session.env, WAYLAND_DISPLAY: 'wayland-nobody' };
        const failure = await run(executable(APP), [], { env, cwd: session.home }).then(() => null, (error) => error);
        assert.equal(failure?.code, 1);
        assert.match(failure.stderr, /no Wayland compositor answers on wayland-nobody/);
    });

    test('binds the activation shortcut through the GlobalShortcuts portal, whose presses show and hide the application', async () => {
        const { session, app, extra: portal } = await launchSecondLaunch(async (session) => {
            await startTrayHost(session);
            return startPortal(session);
        });
        assert.equal(await shown(session, app), false, 'started in the tray');
        const bound = await waitFor(async () => (await portal.log()).find((line) => line.startsWith('BindShortcuts ')), 'the shortcut bound');
        const [, , binding] = bound.split(' ');
        const [id, trigger] = binding.split('=');
        assert.equal(trigger, 'CTRL+ALT+q');
        // A press that soon after the registration would be ignored.
        await sleep(SHORTCUT_DEBOUNCE_MS);

        assert.match(await portal.press(id), /boolean true/);
        await waitForShown(session, app);
        await sleep(SHORTCUT_DEBOUNCE_MS);
        await portal.press(id);
        await waitForHidden(session, app);
        assert.deepEqual(app.stderr.filter((line) => /shortcut/i.test(line)), []);
    });

    test('without the GlobalShortcuts portal says so once and runs on; without a tray host starts shown and says why', async () => {
        const { session, app } = await launchSecondLaunch();
        await waitForShown(session, app);
        await app.waitForLine(/^\[Quor\] Failed to register global shortcut plugin 'CmdOrCtrl\+Alt\+Q': Global shortcuts are unavailable on Wayland without the GlobalShortcuts portal \(.*\); continuing without it\.$/);
        await app.waitForLine(/^\[Quor\] No system tray to start in: the window is shown instead$/);
        assert.ok(app.stderr.includes('[Quor] No system tray shows the tray icon: no tray host runs on the session bus (the X11 system tray needs an X display)'), app.stderr.join('\n'));
        assert.deepEqual(app.stderr.filter((line) => /CRITICAL|WARNING/.test(line)), [], 'no X11 status icon tried');
        assert.equal(app.child.exitCode, null);
    });

    test('a second launch brings the hidden main window back and exits 0', async () => {
        const { session, app } = await launchSecondLaunch(startTrayHost);
        assert.equal(await shown(session, app), false, 'started in the tray');
        const second = session.launch(SECOND_LAUNCH.app);
        assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stderr.join('\n'));
        await waitForShown(session, app);
    });

    test('a panel asking for the menu at a point of the screen is told to show the exported menu', async () => {
        const { app, extra: host } = await launchSecondLaunch(startTrayHost);
        const item = await host.itemOf(app);
        await assert.rejects(item.contextMenu(40, 40), /NotSupported/);
        assert.deepEqual((await (await item.menu()).entries()).map((entry) => entry.label), ['Hide', 'Show', 'Quit']);
    });
});
