// Windows the site's pages open, with further windows on (quor-test-popups, tests/documents/popups:
// new_window, an undecorated main window, start URL http://127.0.0.1:47651/start.html): a pop-up
// whose only load becomes a download goes away once the download has started, as in a browser,
// and the site's own "_blank" link opens in a window of the application, as window.open of the
// same address does, not in the system browser. A pop-up opens up to 5 seconds after the user's
// click (sign-in libraries open theirs once a fetch is back, or from a timer), never without one;
// a form posted into the pop-up the page just opened arrives there as the POST it is.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { page, registerHandler, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-popups';

const fixture = siteAndSessions();

// The application's shown windows.
async function shownWindows(session, app) {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { env: session.env })
        .catch(() => ({ stdout: '' }));
    return stdout.split('\n').filter(Boolean);
}

// Starts the application on a page whose only content is a big button, and clicks it: pop-ups
// need the user's click.
async function launchAndClick(session, onclick, extra = '') {
    fixture.site.serve('/start.html', page(`<button id="go" style="position: fixed; inset: 0; width: 100%; height: 100%"
        onclick="${onclick}">go</button>${extra}<script>quorReport('start', location.href);</script>`));
    const app = session.launch(APP);
    await fixture.reports.wait('start');
    const [main] = await waitFor(async () => {
        const shown = await shownWindows(session, app);
        return shown.length === 1 && shown;
    }, 'the main window');
    await run('xdotool', ['mousemove', '--window', main, '200', '200', 'click', '1'], { env: session.env });
    return { app, main };
}

describe('windows a page opens', { concurrency: false }, () => {
    test('a pop-up whose only load becomes a download closes, and the file is saved', async () => {
        fixture.site.serve('/files/notebook.ipynb', {
            body: '{"cells": []}', type: 'application/x-ipynb+json',
            headers: { 'content-disposition': 'attachment; filename="notebook.ipynb"' },
        });
        const session = await fixture.startSession();
        const { app, main } = await launchAndClick(session, "window.open('/files/notebook.ipynb')");
        await waitFor(async () => (await fs.readFile(path.join(session.downloads, 'notebook.ipynb'), 'utf8').catch(() => '')) === '{"cells": []}',
            'the file saved', { timeout: 30000 });
        await waitFor(async () => (await shownWindows(session, app)).join() === main, 'only the main window left');
        assert.equal(app.child.exitCode, null);
    });

    test('the site\'s own "_blank" link opens in a window of the application, not in the browser', async () => {
        fixture.site.serve('/inner.html', page('<script>quorReport("inner", location.href);</script>'));
        const session = await fixture.startSession();
        const browser = path.join(session.root, 'browser.txt');
        await registerHandler(session, 'x-scheme-handler/http', browser);
        const { app } = await launchAndClick(session, '', '<a id="inner" href="/inner.html" target="_blank" style="position: fixed; inset: 0; z-index: 1">inner</a>');
        assert.equal((await fixture.reports.wait('inner', { timeout: 20000 })).value, fixture.site.url('/inner.html'));
        await waitFor(async () => (await shownWindows(session, app)).length === 2, 'the main window and the new one');
        assert.equal(await fs.readFile(browser, 'utf8').catch(() => ''), '', 'nothing went to the browser');
    });

    // The sign-in page of a pop-up reports itself; the click's handler reports what window.open gave.
    const OPEN_POPUP = "quorReport('opened', window.open('/popup.html', 'auth', 'width=400,height=300') !== null)";
    const popupCases = [
        { name: 'after a 50 ms fetch', onclick: `fetch('/slow').then(() => ${OPEN_POPUP})` },
        { name: 'from a timer of 1 s', onclick: `setTimeout(() => ${OPEN_POPUP}, 1000)` },
        { name: 'from a timer of 4 s', onclick: `setTimeout(() => ${OPEN_POPUP}, 4000)` },
    ];
    for (const { name, onclick } of popupCases) {
        test(`a pop-up ${name} of the click opens`, async () => {
            fixture.site.serve('/slow', (request, response) => setTimeout(() => response.end('ok'), 50));
            fixture.site.serve('/popup.html', page('<script>quorReport("popup", location.href);</script>',
                { head: '<title>Sign in</title>' }));
            const session = await fixture.startSession();
            const { app } = await launchAndClick(session, onclick.replaceAll('"', '&quot;'));
            assert.equal((await fixture.reports.wait('opened', { timeout: 20000 })).value, true);
            assert.equal((await fixture.reports.wait('popup', { timeout: 20000 })).value, fixture.site.url('/popup.html'));
            await waitFor(async () => (await shownWindows(session, app)).length === 2, 'the main window and the pop-up');
            // Titled by its page, as a browser's pop-up is, not by its address's host.
            await waitFor(async () => (await session.visibleWindows('Sign in')).length === 1, 'the pop-up titled "Sign in"');
        });
    }

    test('a page opens no pop-up without a click', async () => {
        fixture.site.serve('/popup.html', page('<script>quorReport("popup", location.href);</script>'));
        fixture.site.serve('/start.html', page(`<script>
            quorReport('start', location.href);
            setTimeout(() => ${OPEN_POPUP}, 1000);
        </script>`));
        const session = await fixture.startSession();
        const requestedBefore = fixture.site.paths().length;
        const app = session.launch(APP);
        assert.equal((await fixture.reports.wait('opened', { timeout: 20000 })).value, false);
        assert.equal((await shownWindows(session, app)).length, 1);
        assert.ok(!fixture.site.paths().slice(requestedBefore).includes('/popup.html'));
    });

    test('a form posted into the pop-up the page just opened arrives there as its POST', async () => {
        // A webmail's "open in new window": the pop-up opens on one address, the draft is posted
        // into it by name at once.
        const posted = [];
        fixture.site.serve('/compose', (request, response) => {
            let body = '';
            request.on('data', (chunk) => { body += chunk; });
            request.on('end', () => {
                posted.push({ method: request.method, body, referer: request.headers.referer });
                response.writeHead(200, { 'content-type': 'text/html' });
                response.end(page(`<script>quorReport('compose', ${JSON.stringify(request.method)});</script>`));
            });
        });
        fixture.site.serve('/mailbox', page('<script>quorReport("mailbox", location.href);</script>'));
        const session = await fixture.startSession();
        await launchAndClick(session, "window.open('/mailbox?_extwin=1', 'compose-window', 'width=500,height=400'); document.getElementById('draft').submit();",
            '<form id="draft" method="post" action="/compose" target="compose-window"><input name="text" value="hello"></form>');
        assert.equal((await fixture.reports.wait('compose', { timeout: 20000 })).value, 'POST');
        assert.deepEqual(posted, [{ method: 'POST', body: 'text=hello', referer: fixture.site.url('/start.html') }]);
    });
});
