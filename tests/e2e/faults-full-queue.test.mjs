// A page that keeps its window's queue of calls full: download_file calls to a server that never
// answers, until further calls are refused with "Too many commands are waiting for a reply"
// (quor-test-downloads, tests/documents/downloads: a window without decorations). Its user can
// still leave: Ctrl+Q quits and Ctrl+W closes the window. A pop-up's calls wait in the pop-up's own
// queue, so the window that opened it is not refused once the pop-up has closed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { page, reportOf, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-downloads';
const TITLE = 'tolvine';
// More calls than one window may keep waiting (the GTK transport's limit is 256).
const CALLS = 300;
const REFUSED = 'Too many commands are waiting for a reply';

const fixture = siteAndSessions();
const xdotool = (...args) => run('xdotool', args, { env: fixture.session.env });

// In the page: fills the queue of the window whose page API is `shell` and resolves once the calls
// beyond the limit have been refused (the others wait for ever), with the tally. The page scripts'
// own calls may hold a slot or two as well.
const FILL = `
async function fillQueue(shell) {
  // Answered once the window's bridge knows its window: calls made before then wait in the page.
  await shell.invoke('plugin:window|is_fullscreen', {});
  const tally = { refused: 0, other: [] };
  const settled = [];
  for (let n = 0; n < ${CALLS}; n += 1) {
    const params = { url: location.origin + '/never?' + n, filename: 'never-' + n + '.bin' };
    settled.push(new Promise((resolve) => {
      shell.invoke('download_file', { params }).then(
        () => { tally.other.push('answered'); resolve(); },
        (error) => { if (error === ${JSON.stringify(REFUSED)}) tally.refused += 1; else tally.other.push(String(error)); resolve(); });
    }));
  }
  return new Promise((resolve) => {
    const check = () => (tally.refused + tally.other.length >= ${CALLS} - 256 ? resolve() : setTimeout(check, 20));
    check();
  }).then(() => shell.invoke('plugin:window|is_fullscreen', {}).then(
    (value) => ({ ...tally, next: { ok: true, value } }),
    (error) => ({ ...tally, next: { ok: false, error } })));
}`;

function serveNever() {
    // Takes the request and never answers it.
    fixture.site.serve('/never', () => {});
}

function assertFull(tally) {
    assert.deepEqual(tally.other, [], 'every call waits or is refused as the queue is full');
    assert.ok(tally.refused >= CALLS - 256, `${tally.refused} calls refused`);
    assert.deepEqual(tally.next, { ok: false, error: REFUSED }, 'a further call is refused');
}

async function mainWindow(session) {
    const [id] = await waitFor(async () => {
        const found = await session.visibleWindows(TITLE);
        return found.length === 1 && found;
    }, 'the main window');
    return id;
}

describe('a page whose queue of waiting calls is full', { concurrency: false }, () => {
    for (const keys of ['ctrl+q', 'ctrl+w']) {
        test(`still lets its user leave with ${keys}`, async () => {
            serveNever();
            fixture.site.serve('/start.html', page(`
                <div style="position:fixed;inset:0" onclick="quorReport('clicked', true)"></div>
                <script>${FILL}
                fillQueue(window.quorShell).then((tally) => quorReport('full', tally));
                </script>`));
            const session = await fixture.startSession();
            const app = session.launch(APP);
            assertFull(await reportOf(fixture.reports, app, 'full', 30000));
            const main = await mainWindow(session);
            await xdotool('windowfocus', '--sync', main);
            await xdotool('mousemove', '--window', main, '200', '200', 'click', '1');
            await fixture.reports.wait('clicked');
            await xdotool('key', keys);
            const exited = await Promise.race([app.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 15000))]);
            assert.deepEqual(exited, { code: 0, signal: null });
        });
    }

    test('from a pop-up no longer holds the queue of the window that opened it once the pop-up has closed', async () => {
        serveNever();
        fixture.site.serve('/start.html', page(`
            <button style="position:fixed;inset:0;width:100%;height:100%" onclick="openAndFill()">open</button>
            <script>${FILL}
            async function openAndFill() {
              const popup = window.open('about:blank');
              if (!popup) { quorReport('after-close', 'no pop-up'); return; }
              await new Promise((resolve) => { const look = () => (popup.quorShell ? resolve() : setTimeout(look, 20)); look(); });
              quorReport('popup-full', await fillQueue(popup.quorShell));
              popup.close();
              await new Promise((resolve) => { const look = () => (popup.closed ? resolve() : setTimeout(look, 20)); look(); });
              window.quorShell.invoke('plugin:window|is_fullscreen', {}).then(
                (value) => quorReport('after-close', { ok: true, value }),
                (error) => quorReport('after-close', { ok: false, error }));
            }
            </script>`));
        const session = await fixture.startSession();
        const app = session.launch(APP);
        const main = await mainWindow(session);
        await xdotool('mousemove', '--window', main, '200', '200', 'click', '1');
        assertFull(await reportOf(fixture.reports, app, 'popup-full', 30000));
        assert.deepEqual(await reportOf(fixture.reports, app, 'after-close', 15000), { ok: true, value: false }, app.stderr.join('\n'));
    });
});
