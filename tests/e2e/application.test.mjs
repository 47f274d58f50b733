// The application itself (variant tests/documents/e2e, start URL http://127.0.0.1:47651/index.html)
// on the GTK backend: its window, the command path from the configured origin and from elsewhere,
// native downloads and a crashed renderer.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { page, PORT_B, siteAndSessions, waitFor } from './harness/index.mjs';

const APPLICATION = 'quor-test-e2e';

const fixture = siteAndSessions({ secondSite: true });

// Serves the start page and launches the application on it.
async function launch(startPage) {
    fixture.site.serve('/index.html', startPage);
    return (await fixture.startSession()).launch(APPLICATION);
}

const invoke = (name, args, report) => `window.quorShell.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)}).then(
    (value) => quorReport(${JSON.stringify(report)}, { ok: true, value }),
    (error) => quorReport(${JSON.stringify(report)}, { ok: false, error }));`;

describe('the application', { concurrency: false }, () => {
    test('shows the served start page in its window', async () => {
        await launch(page('<p>start</p>', { head: '<style>html,body{margin:0;height:100%;background:#00ff00}</style>' }));
        await waitFor(async () => (await fixture.session.pixel(300, 300)) === '0,255,0', 'the green page on screen', { timeout: 20000 });
    });

    test('answers a command of its configured origin through the dispatcher, results and errors alike', async () => {
        await launch(page(`<script>
            ${invoke('set_title_bar_color', { red: 10, green: 20, blue: 30 }, 'colour')}
            ${invoke('reveal_download', {}, 'reveal')}
        </script>`));
        assert.deepEqual((await fixture.reports.wait('colour')).value, { ok: true, value: null });
        assert.deepEqual((await fixture.reports.wait('reveal')).value, { ok: false, error: 'No finished download to show' });
    });

    test('refuses the commands to a page of another origin', async () => {
        const elsewhere = fixture.siteB.serve('/elsewhere.html', page(`<script>${invoke('download_file', {
            params: { url: 'http://127.0.0.1:47652/x.txt', filename: 'x.txt' },
        }, 'refused')}</script>`));
        await launch(page(`<script>
            ${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'start')}
            setTimeout(() => { location.href = ${JSON.stringify(elsewhere)}; }, 300);
        </script>`));
        assert.equal((await fixture.reports.wait('start')).value.ok, true);
        assert.deepEqual((await fixture.reports.wait('refused')).value, { ok: false, error: 'Command download_file not allowed by ACL' });
    });

    test('lets a cross-origin frame reach no command, whatever it tries', async () => {
        fixture.siteB.serve('/frame.html', page(`<script>
            const request = JSON.stringify({ id: 1, cmd: 'quit_app', args: {} });
            const tried = [];
            try { window.webkit.messageHandlers.quorBridge.postMessage(request); tried.push('handler'); } catch (_) {}
            try { window.quorShell.invoke('quit_app', {}); tried.push('api'); } catch (_) {}
            try { parent.document.dispatchEvent(new CustomEvent('quor:invoke', { detail: request })); tried.push('parent'); } catch (_) {}
            document.dispatchEvent(new CustomEvent('quor:invoke', { detail: request }));
            top.postMessage(request, '*');
            top.postMessage({ id: 1, cmd: 'quit_app', args: {} }, '*');
            quorReport('frame-tried', tried);
        </script>`));
        const app = await launch(page(`<iframe src="http://127.0.0.1:${PORT_B}/frame.html"></iframe>
            <script>setTimeout(() => { ${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'after')} }, 2000);</script>`));
        assert.deepEqual((await fixture.reports.wait('frame-tried')).value, []);
        // Had any attempt quit the application, the page could not have answered afterwards.
        assert.deepEqual((await fixture.reports.wait('after')).value, { ok: true, value: null });
        assert.equal(app.child.exitCode, null);
    });

    test('invokes from a page whose policy forbids every connection', async () => {
        await launch({
            body: page(`<script>${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'strict')}</script>`),
            headers: { 'content-security-policy': "connect-src 'none'" },
        });
        assert.deepEqual((await fixture.reports.wait('strict')).value, { ok: true, value: null });
    });

    test('saves a download the page starts itself into the download folder', async () => {
        await launch(page(`<script>
            setTimeout(() => {
              const a = document.createElement('a');
              a.href = URL.createObjectURL(new Blob(['made in the page'], { type: 'application/octet-stream' }));
              a.download = 'notes.bin';
              document.body.append(a);
              a.click();
            }, 500);
        </script>`));
        const saved = path.join(fixture.session.downloads, 'notes.bin');
        await waitFor(() => fs.readFile(saved, 'utf8').catch(() => null), 'notes.bin in the download folder');
        assert.equal(await fs.readFile(saved, 'utf8'), 'made in the page');
    });

    test('reloads the page after its web process was killed, and lives on', async () => {
        const app = await launch(page(`<script>quorReport('loaded', performance.now());</script>`));
        await fixture.reports.wait('loaded');
        const loads = () => fixture.site.paths().filter((p) => p === '/index.html').length;
        const before = loads();
        const [renderer] = await waitFor(() => app.webProcesses().then((pids) => pids.length && pids), 'a web process');
        process.kill(renderer, 'SIGKILL');
        await waitFor(() => loads() > before, 'the start page loaded again');
        assert.equal(app.child.exitCode, null);
    });
});
