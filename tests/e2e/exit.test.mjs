// How the application ends (quor-test-windows, tests/documents/windows, restoring the last URL):
// a session that ends under it, by a termination signal or by its session bus going away, takes
// the application's own exit road: the last address and the window state are saved and the
// process ends with status 0, with a line naming the cause.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { PORT_A, page, siteAndSessions, waitFor } from './harness/index.mjs';

const APP = 'quor-test-windows';
const PRODUCT_NAME = 'Quor Windows';
const IDENTIFIER = 'com.quor.e2e.windows';

const fixture = siteAndSessions();

const exists = (file) => fs.access(file).then(() => true, () => false);

// Starts the application, lets its page move on to an address of its own (so the saved address
// is not merely the configured one) and waits for the window.
async function runningOnSecondPage(query) {
    const second = `http://127.0.0.1:${PORT_A}/second.html?${query}`;
    fixture.site.serve('/start.html', page(`<script>location.replace(${JSON.stringify(second)});</script>`));
    fixture.site.serve('/second.html', page('<script>quorReport("second", location.href);</script>'));
    const session = await fixture.startSession();
    const app = session.launch(APP);
    assert.equal((await fixture.reports.wait('second')).value, second);
    await waitFor(async () => (await session.visibleWindows(PRODUCT_NAME)).length === 1, 'the main window');
    const folder = path.join(session.config, IDENTIFIER);
    // Nothing is written before the end: what is there afterwards, the end wrote.
    assert.equal(await exists(path.join(folder, 'last-url.txt')), false);
    assert.equal(await exists(path.join(folder, '.window-state.json')), false);
    return { session, app, second, folder };
}

async function assertSavedAndExitedCleanly({ app, second, folder }, cause) {
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    await app.waitForLine(cause);
    assert.equal(await fs.readFile(path.join(folder, 'last-url.txt'), 'utf8'), second);
    const state = JSON.parse(await fs.readFile(path.join(folder, '.window-state.json'), 'utf8'));
    assert.ok(state.quor, 'the main window has a saved state');
}

describe('a session that ends under the application', { concurrency: false }, () => {
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
        test(`${signal} saves the last address and the window state and exits with status 0`, async () => {
            const running = await runningOnSecondPage(signal);
            running.app.child.kill(signal);
            await assertSavedAndExitedCleanly(running, new RegExp(`^\\[Quor\\] Quitting: received ${signal}$`));
        });
    }

    test('the session bus going away saves the last address and the window state and exits with status 0', async () => {
        const running = await runningOnSecondPage('bus');
        await running.session.stopBus();
        await assertSavedAndExitedCleanly(running, /^\[Quor\] Quitting: the session bus closed$/);
    });
});
