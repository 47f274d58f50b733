// Downloads whose server never answers, and calls with large arguments that wait for their
// reply, in the real application (quor-test-stalled, tests/documents/stalled: the faults
// application with hide-on-close): neither may hold back the rest of the application, and what
// waits is bounded.
//
// Each test serves its own start page, which starts the calls itself and reports their outcomes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { page, reportOf, siteAndSessions, waitFor } from './harness/index.mjs';

const APP = 'quor-test-stalled';
const TITLE = 'Quor Stalled';
// The GTK runtime's pool of workers for short tasks has this many threads.
const POOL_WORKERS = 8;

const fixture = siteAndSessions();
let app;

// A route whose requests get no answer until `release` ends them (404); `arrived(n)` settles once
// n requests are held.
function stalledRoute(path) {
    const held = [];
    const waiters = [];
    fixture.site.serve(path, (request, response) => {
        held.push(response);
        for (const waiter of waiters.splice(0)) waiter();
    });
    return {
        count: () => held.length,
        arrived(n, timeout = 30000) {
            return new Promise((resolve, reject) => {
                const timer = setTimeout(() => reject(new Error(`${held.length} of ${n} requests to ${path} arrived`)), timeout);
                const check = () => {
                    if (held.length < n) {
                        waiters.push(check);
                        return;
                    }
                    clearTimeout(timer);
                    resolve();
                };
                check();
            });
        },
        release() {
            for (const response of held.splice(0)) {
                response.writeHead(404);
                response.end();
            }
        },
    };
}

// A route that answers once `open()` has been called; the page waits on it between its steps.
function gate(path) {
    let open;
    const opened = new Promise((resolve) => { open = resolve; });
    fixture.site.serve(path, (request, response) => { opened.then(() => response.end('go')); });
    return open;
}

// Launches the application on a start page running `script` (an async function body) with
// `settle(promise)` at hand, which answers {ok: true, value} or {ok: false, error}.
async function launchRunning(script, sessionOptions = {}) {
    fixture.site.serve('/faults.html', page(`<script>
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
(async () => { ${script} })().catch((error) => quorReport('page-error', String(error)));
</script>`));
    app = (await fixture.startSession(sessionOptions)).launch(APP);
    return app;
}

const outcomeOf = (name, timeout = 30000) => reportOf(fixture.reports, app, name, timeout);

describe('downloads whose server never answers', { concurrency: false }, () => {
    test('as many as the pool has workers leave the window shown, commands answered and hide-on-close working', async () => {
        // With no tray to bring a hidden window back, the close minimises it: a window manager
        // then takes it off the screen.
        const stalled = stalledRoute('/stalled.bin');
        const openTheme = gate('/theme');
        const openClose = gate('/close');
        // The downloads start while the page loads, before the window is first shown.
        await launchRunning(`
for (let n = 0; n < ${POOL_WORKERS}; n += 1) {
  settle(window.quorShell.invoke('download_file', { params: {
      url: location.origin + '/stalled.bin?n=' + n, filename: 'stalled-' + n + '.bin' } }))
    .then((outcome) => quorReport('download-settled', outcome));
}
await fetch('/theme');
quorReport('theme', await settle(window.quorShell.invoke('update_theme_mode', { mode: 'dark' })));
await fetch('/close');
quorReport('close', await settle(window.quorShell.currentWindow.close()));`, { windowManager: true });

        await stalled.arrived(POOL_WORKERS);
        await waitFor(async () => (await fixture.session.visibleWindows(TITLE)).length === 1,
            'the main window on screen', { timeout: 20000 });
        openTheme();
        assert.deepEqual(await outcomeOf('theme'), { ok: true, value: null });

        openClose();
        assert.equal((await outcomeOf('close')).ok, true);
        await waitFor(async () => (await fixture.session.visibleWindows(TITLE)).length === 0,
            'the main window minimised on close', { timeout: 20000 });
        await app.waitForLine(/^\[Quor\] No system tray shows the tray icon: closing minimises the window$/);

        assert.equal(stalled.count(), POOL_WORKERS, 'every download still waits for its server');
        assert.equal(fixture.reports.list.filter((r) => r.name === 'download-settled').length, 0);
        assert.equal(app.child.exitCode, null, 'the application is still running');
    });
});

describe('calls with large arguments waiting for their reply', { concurrency: false }, () => {
    test('are refused beyond the bound while small calls and large ones after them still pass', async () => {
        const stalled = stalledRoute('/held.bin');
        const openAfter = gate('/after');
        // The application's bound on the arguments of calls waiting for a reply is 64 MiB: two
        // held calls of 30 MiB fit, 5 MiB more do not, nor 10 MiB until they are answered. WebKit
        // moves such texts at a few MiB a second on a busy machine, hence the long waits.
        await launchRunning(`
const padding = (mib) => 'x'.repeat(mib * 1024 * 1024);
const held = (n, mib) => settle(window.quorShell.invoke('download_file', {
    params: { url: location.origin + '/held.bin?n=' + n, filename: 'held-' + n + '.bin' }, padding: padding(mib) }));
const first = [held(0, 30), held(1, 30)];
quorReport('third', await held(2, 5));
quorReport('small', await settle(window.quorShell.invoke('update_theme_mode', { mode: 'light' })));
await fetch('/after');
quorReport('first', await Promise.all(first));
quorReport('freed', await settle(window.quorShell.invoke('update_theme_mode', { mode: 'dark', padding: padding(10) })));`);

        const third = await outcomeOf('third', 240000);
        assert.equal(third.ok, false);
        assert.match(third.error, /^Command download_file refused: calls waiting for a reply already hold 60\.0 MiB of arguments, and this one \(5\.0 MiB\) would go over 64 MiB; call again once they are answered$/);
        assert.deepEqual(await outcomeOf('small'), { ok: true, value: null }, 'a small call beside them');

        await stalled.arrived(2);
        stalled.release();
        openAfter();
        for (const outcome of await outcomeOf('first')) {
            assert.equal(outcome.ok, false);
            assert.doesNotMatch(outcome.error, /refused/, 'the held calls ran and failed on their 404');
        }
        assert.deepEqual(await outcomeOf('freed', 120000), { ok: true, value: null }, 'answered calls give their bytes back');
        assert.deepEqual(fixture.site.paths().filter((p) => p === '/held.bin'), ['/held.bin', '/held.bin'], 'the refused call never ran');
    });
});
