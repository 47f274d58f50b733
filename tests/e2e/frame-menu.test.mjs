// WebKit's own context menu, which shows in frames (the application's menu serves the top page
// only): its "Open Link in New Window" and "Download Linked File" take the same roads as any other
// request for a new window or a download (variants tests/documents/webview, new_window on, and
// tests/documents/e2e, new_window off). The menu is opened with a right click and its items are
// chosen through the accessibility bus, as assistive technology would.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { page, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const ACCESSIBLE = fileURLToPath(new URL('harness/accessible.py', import.meta.url));
const NOTES = 'notes the frame links to';

const fixture = siteAndSessions({ secondSite: true });

const xdotool = (session, ...args) => run('xdotool', args, { env: session.env });

// A frame over the top left corner of the page with two links, one above the other, 100 pixels
// high each: to a page of the other site and to a text file (shown, were it followed). A key
// pressed in the frame or the page reports the page's address.
function framedLinks(away) {
    const fill = { head: '<style>html,body{margin:0} a{display:block;height:100px}</style>' };
    fixture.site.serve('/frame.html', page(`<a href="${away}">away</a><a href="/files/notes.txt">notes</a>
        <script>
          quorReport('frame', location.href);
          document.addEventListener('keydown', () => quorReport('key', top.location.href));
        </script>`, fill));
    fixture.site.serve('/files/notes.txt', { body: NOTES, type: 'text/plain' });
    return page(`<iframe src="/frame.html" style="position:fixed;left:0;top:0;width:400px;height:200px;border:0"></iframe>
        <script>document.addEventListener('keydown', () => quorReport('key', location.href));</script>`, fill);
}

// Right-clicks the window at (x, y) and chooses `item` of the menu that opens there.
async function chooseFromMenu(session, app, window, x, y, item) {
    await xdotool(session, 'mousemove', '--window', window, String(x), String(y));
    await xdotool(session, 'click', '3');
    await waitFor(() => run('/usr/bin/python3', [ACCESSIBLE, String(app.pid), '--choose', item], { env: session.env })
        .then(() => true, () => false), `"${item}" in the context menu`);
}

// The download display's rows (named descendants of "Downloads"), or null while it is not shown.
async function downloadRows(session, app) {
    const { stdout } = await run('/usr/bin/python3', [ACCESSIBLE, String(app.pid), 'Downloads'], { env: session.env });
    return JSON.parse(stdout);
}

describe('WebKit\'s context menu in a frame', { concurrency: false }, () => {
    for (const { application, start, title, newWindow } of [
        { application: 'quor-test-webview', start: '/start.html', title: 'quor-webview', newWindow: true },
        { application: 'quor-test-e2e', start: '/index.html', title: 'quor-e2e', newWindow: false },
    ]) {
        test(`opens a link in a new window by the new-window rules and downloads a linked file natively (new_window ${newWindow})`, async () => {
            const away = fixture.siteB.serve('/away.html', page('<script>quorReport("away", location.href);</script>'));
            fixture.site.serve(start, framedLinks(away));
            const session = await fixture.startSession();
            const app = session.launch(application, [], { env: { NO_AT_BRIDGE: '0' } });
            await fixture.reports.wait('frame', { timeout: 20000 });
            const main = await waitFor(async () => (await session.visibleWindows(title))[0], `the window "${title}"`, { timeout: 20000 });

            await chooseFromMenu(session, app, main, 50, 150, 'Download Linked File');
            const saved = path.join(session.downloads, 'notes.txt');
            await waitFor(async () => (await fs.readFile(saved, 'utf8').catch(() => null)) === NOTES, 'notes.txt in the download folder');
            // Listed in the download display, which follows only the downloads of the native path.
            const notes = await waitFor(async () => {
                const row = (await downloadRows(session, app))?.find((entry) => entry.name === 'notes.txt');
                return row && !/ of |^\d/.test(row.description) && row;
            }, 'notes.txt ended in the download display');
            assert.equal(notes.description, `Saved, ${NOTES.length} bytes`);

            // Last: the new window may cover the app window.
            const asked = fixture.siteB.paths().length;
            await chooseFromMenu(session, app, main, 50, 50, 'Open Link in New Window');
            if (newWindow) {
                assert.equal((await fixture.reports.wait('away')).value, away);
                await waitFor(async () => (await session.visibleWindows('127.0.0.1'))[0], 'the new window "127.0.0.1"');
            }

            // The app window keeps its page whatever the menu did; a site the rules kept out was
            // never asked.
            await xdotool(session, 'windowfocus', '--sync', main);
            await xdotool(session, 'key', 'k');
            assert.equal((await fixture.reports.wait('key')).value, fixture.site.url(start));
            if (!newWindow) assert.deepEqual(fixture.siteB.paths().slice(asked), [], 'nothing asked for the other site');
        });
    }
});
