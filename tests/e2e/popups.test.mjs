// Windows the site's pages open, with further windows on (quor-test-popups, tests/documents/popups:
// new_window, an undecorated main window, start URL http://127.0.0.1:47651/start.html): a pop-up
// whose only load becomes a download goes away once the download has started, as in a browser,
// and the site's own "_blank" link opens in a window of the application, as window.open of the
// same address does, not in the system browser.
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
});
