// The application in a Wayland session (weston): GTK takes its Wayland backend, as it does on GNOME
// and KDE, and the desktop's roads (window, keys, exit) hold there as on X11.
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
const IDENTIFIER = 'com.quor.e2e.windows';

const fixture = siteAndSessions();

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

    test('a Wayland display that does not answer is named in the failure', async () => {
        const session = await fixture.startSession({ wayland: true });
        const app = session.launch(APP, [], { env: { WAYLAND_DISPLAY: 'wayland-nobody' } });
        assert.equal((await app.exited).code, 1);
        assert.ok(app.stderr.some((line) => /no Wayland compositor answers on wayland-nobody/.test(line)), app.stderr.join('\n'));
    });
});
