// The GTK backend on its own (tests/e2e/probe): a window on a served page, the command transport
// and its origin check, the web-view layer's downloads and process failures.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import {
    PORT_A, PORT_B, Reports, STEP_SCRIPT, page, serveSteps, startServer, startSession, waitFor,
} from './harness/index.mjs';

const run = promisify(execFile);

let reports;
let siteA;
let siteB;
let session;

before(async () => {
    reports = new Reports();
    siteA = await startServer(PORT_A, reports);
    siteB = await startServer(PORT_B, reports);
});

after(async () => {
    await siteA.close();
    await siteB.close();
});

async function openProbe(url, args = [], sessionOptions = {}) {
    session = await startSession(sessionOptions);
    const app = session.launch('quor-backend-probe', ['--url', url, '--download-dir', session.downloads, ...args]);
    await app.waitForLine(/^ready$/);
    return app;
}

async function closeProbe() {
    const closing = session;
    session = undefined;
    await closing?.close();
}

const invokeScript = (name, args, report) => `<script>
window.quorShell.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)}).then(
  (value) => quorReport(${JSON.stringify(report)}, { ok: true, value }),
  (error) => quorReport(${JSON.stringify(report)}, { ok: false, error }));
</script>`;

describe('a window of the backend', { concurrency: false }, () => {
    after(closeProbe);

    test('shows the served page', async () => {
        const url = siteA.serve('/colour.html', page('<p>colour</p>', {
            head: '<style>html,body{margin:0;height:100%;background:#ff00ff}</style>',
        }));
        const app = await openProbe(url);
        await app.waitForLine(new RegExp(`^page-load finished ${url}$`));
        // The page is painted a moment after it finished loading.
        await waitFor(async () => (await session.pixel(200, 200)) === '255,0,255', 'the page painted',
            { lastSeen: () => session.pixel(200, 200) });
    });
});

describe('the command transport', { concurrency: false }, () => {
    let probe;
    before(async () => {
        siteB.serve('/frame.html', page(`<script>
            const attempts = {};
            attempts.api = typeof window.quorShell;
            attempts.handlers = typeof window.webkit;
            try { parent.document.dispatchEvent(new CustomEvent('quor:invoke', { detail: '{"id":1,"cmd":"probe_echo","args":{}}' })); attempts.parent = 'dispatched'; }
            catch (error) { attempts.parent = 'refused'; }
            document.dispatchEvent(new CustomEvent('quor:invoke', { detail: '{"id":2,"cmd":"probe_echo","args":{}}' }));
            top.postMessage({ id: 3, cmd: 'probe_echo', args: {} }, '*');
            let replies = 0;
            document.addEventListener('quor:reply', () => { replies += 1; });
            setTimeout(() => quorReport('frame', { ...attempts, replies }), 1500);
        </script>`));
        const url = siteA.serve('/transport.html', page(`
            <iframe src="${siteB.url('/frame.html')}"></iframe>
            ${invokeScript('probe_echo', { text: 'hi', list: [1, 2] }, 'echo')}
            ${invokeScript('no_such_command', {}, 'unknown')}
            <script>
              // The page tries to name another origin itself: the bridge's own wins.
              document.addEventListener('quor:reply', (event) => {
                const reply = JSON.parse(event.detail);
                if (reply.id === 9001) quorReport('forged', reply);
              });
              document.dispatchEvent(new CustomEvent('quor:invoke', {
                detail: JSON.stringify({ id: 9001, cmd: 'probe_echo', args: null, origin: 'https://bank.example' }) }));
              // Malformed requests are dropped without an answer and without harm.
              for (const detail of ['not json', '{"cmd":"probe_echo"}', '{"id":"x","cmd":1}', { id: 5 }])
                document.dispatchEvent(new CustomEvent('quor:invoke', { detail }));
              // A flood gets answers or refusals, every one of them.
              const flood = [];
              for (let i = 0; i < 1000; i++) flood.push(window.quorShell.invoke('probe_echo', { i }).then(() => 'ok', (e) => e));
              Promise.all(flood).then((results) => {
                const counts = {};
                for (const r of results) counts[r] = (counts[r] || 0) + 1;
                quorReport('flood', counts);
              });
            </script>`));
        probe = await openProbe(url);
    });
    after(closeProbe);

    test('answers an invoke from the page with the reply of the command, and the origin of the page', async () => {
        const { value } = await reports.wait('echo');
        assert.deepEqual(value, { ok: true, value: { args: { text: 'hi', list: [1, 2] }, origin: siteA.origin } });
    });

    test('refuses a command that no capability grants', async () => {
        const { value } = await reports.wait('unknown');
        assert.deepEqual(value, { ok: false, error: 'Command no_such_command not allowed by ACL' });
    });

    test('takes the origin from the document, not from the request', async () => {
        const { value } = await reports.wait('forged');
        assert.equal(value.ok, true);
        assert.equal(value.value.origin, siteA.origin);
    });

    test('settles every call of a page that floods invoke', async () => {
        const { value } = await reports.wait('flood', { timeout: 30000 });
        const settled = Object.values(value).reduce((sum, count) => sum + count, 0);
        assert.equal(settled, 1000);
        for (const outcome of Object.keys(value)) {
            assert.match(outcome, /^(ok|Too many commands are waiting for a reply)$/);
        }
    });

    test('gives a cross-origin frame no way to any command', async () => {
        const { value } = await reports.wait('frame');
        assert.deepEqual(value, { api: 'undefined', handlers: 'undefined', parent: 'refused', replies: 0 });
        // Nothing of the frame's origin ever reached native code.
        assert.deepEqual(probe.stdout.filter((line) => line.startsWith('command ') && line.endsWith(siteB.origin)), []);
    });
});

describe('the origin check', { concurrency: false }, () => {
    after(closeProbe);

    test('refuses the granted command once the window has navigated to another origin', async () => {
        const other = siteB.serve('/elsewhere.html', page(invokeScript('probe_echo', {}, 'elsewhere')));
        const url = siteA.serve('/start.html', page(`${invokeScript('probe_echo', {}, 'start')}
            <script>setTimeout(() => { location.href = ${JSON.stringify(other)}; }, 300);</script>`));
        await openProbe(url);
        assert.equal((await reports.wait('start')).value.ok, true);
        assert.deepEqual((await reports.wait('elsewhere')).value, { ok: false, error: 'Command probe_echo not allowed by ACL' });
    });
});

describe('a page whose policy forbids every connection', { concurrency: false }, () => {
    after(closeProbe);

    test('can still invoke', async () => {
        const url = siteA.serve('/strict.html', {
            body: page(invokeScript('probe_echo', { strict: true }, 'strict')),
            headers: { 'content-security-policy': "connect-src 'none'" },
        });
        await openProbe(url);
        const { value } = await reports.wait('strict');
        assert.deepEqual(value, { ok: true, value: { args: { strict: true }, origin: siteA.origin } });
    });
});

describe('the web-view layer', { concurrency: false }, () => {
    after(closeProbe);

    test('saves a download the page starts where the download-starting handler put it', async () => {
        siteA.serve('/report.txt', { body: 'quarterly figures', headers: { 'content-disposition': 'attachment; filename="report.txt"' } });
        const url = siteA.serve('/download.html', page(`<a id="link" href="/report.txt">report</a>
            <script>
              setTimeout(() => document.getElementById('link').click(), 200);
              const blob = URL.createObjectURL(new Blob(['made in the page'], { type: 'application/octet-stream' }));
              setTimeout(() => { const a = document.createElement('a'); a.href = blob; a.download = 'notes.bin'; document.body.append(a); a.click(); }, 600);
            </script>`));
        const app = await openProbe(url);
        const target = path.join(session.downloads, 'report.txt');
        const blobTarget = path.join(session.downloads, 'notes.bin');
        // The files are complete once the web view has ended their downloads.
        const ended = (file) => new RegExp(`^download-ended ${file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
        await app.waitForLine(ended(target));
        await app.waitForLine(ended(blobTarget));
        assert.equal(await fs.readFile(target, 'utf8'), 'quarterly figures');
        assert.equal(await fs.readFile(blobTarget, 'utf8'), 'made in the page');
    });

    test('reports a killed web process as the render process exiting, and the application lives on', async () => {
        await closeProbe();
        const url = siteA.serve('/victim.html', page('<p>victim</p>'));
        const app = await openProbe(url);
        await app.waitForLine(new RegExp(`^page-load finished ${url}$`));
        const [renderer] = await app.webProcesses();
        assert.ok(renderer, 'the window has a web process');
        process.kill(renderer, 'SIGKILL');
        await app.waitForLine(/^process-failed 1$/);
        assert.equal(app.child.exitCode, null);
    });
});

describe('windows of the backend', { concurrency: false }, () => {
    afterEach(closeProbe);

    // The table the fake keeps in the unit tier (tests/support/window_contract.hpp).
    test('keep the window contract: once gone, every operation fails as closed, on the main thread and from a worker', async () => {
        const url = siteA.serve('/contract.html', page(invokeScript('probe_contract', {}, 'contract')));
        const app = await openProbe(url);
        assert.deepEqual((await reports.wait('contract')).value, { ok: true, value: null });
        assert.equal(await app.waitForLine(/^contract main-thread /), 'contract main-thread kept');
        assert.equal(await app.waitForLine(/^contract worker /), 'contract worker kept');
    });

    // The window manager answers a request for a state after the request has returned; until it
    // has, the window answers as asked.
    for (const windowManager of ['openbox', 'icewm']) {
        test(`keep the window contract under ${windowManager}: a live window answers what was last asked, on the main thread and from a worker`, async () => {
            const next = serveSteps(siteA);
            const url = siteA.serve('/live.html', page(`<script>${STEP_SCRIPT}
                step('loaded').then(() => window.quorShell.invoke('probe_live_contract', {}))
                  .then((value) => quorReport('live', { ok: true, value }),
                        (error) => quorReport('live', { ok: false, error }));
            </script>`));
            const app = await openProbe(url, [], { windowManager });
            await reports.wait('loaded');
            // On screen, placed by the manager: its answers are what the cases wait for.
            await waitFor(async () => (await session.visibleWindowsOf(app.pid)).length === 1, 'the window on screen');
            next();
            assert.equal(await app.waitForLine(/^live-contract main-thread /), 'live-contract main-thread kept');
            assert.equal(await app.waitForLine(/^live-contract worker /), 'live-contract worker kept');
            assert.deepEqual((await reports.wait('live')).value, { ok: true, value: null });
        });
    }

    test('answers queries from a worker: the current URL, and the cookies for a URL, HttpOnly ones included', async () => {
        const url = siteA.serve('/cookies.html', {
            body: page(`<script>
                document.cookie = 'flavour=oat; path=/';
                window.quorShell.invoke('probe_inspect', { url: location.href }).then(
                  (value) => quorReport('inspect', { ok: true, value }),
                  (error) => quorReport('inspect', { ok: false, error }));
            </script>`),
            headers: { 'set-cookie': 'session=abc; HttpOnly; Path=/' },
        });
        await openProbe(url);
        const { value } = await reports.wait('inspect');
        assert.equal(value.ok, true, value.error);
        assert.equal(value.value.url, url);
        assert.deepEqual(value.value.cookies.sort(), ['flavour=oat', 'session=abc']);
    });

    test("gives a page's new window to the page, at the size it asked for", async () => {
        const popup = siteB.serve('/popup.html', page(`<script>
            quorReport('popup', { hasOpener: window.opener !== null });
        </script>`));
        // A page gets a window for its user's click.
        const url = siteA.serve('/opener.html', page(`
            <button style="position:fixed;inset:0;width:100%;height:100%" onclick="
                quorReport('opened', window.open(${JSON.stringify(popup).replaceAll('"', "'")}, 'popup', 'width=420,height=360') !== null);
            ">open</button>
            <script>quorReport('opener', true);</script>`));
        const app = await openProbe(url);
        await reports.wait('opener');
        const windows = async () => {
            const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { env: session.env })
                .catch(() => ({ stdout: '' }));
            return stdout.split('\n').filter(Boolean);
        };
        const [windowId] = await waitFor(async () => (await windows()).length > 0 && windows(), 'the window');
        await run('xdotool', ['mousemove', '--window', windowId, '200', '200', 'click', '1'], { env: session.env });
        assert.equal((await reports.wait('opened')).value, true);
        assert.deepEqual((await reports.wait('popup')).value, { hasOpener: true });
        // The window takes the asked size when it is shown, which may come after the page's script.
        await waitFor(async () => {
            for (const id of await windows()) {
                const { stdout } = await run('xdotool', ['getwindowgeometry', id], { env: session.env });
                if (/Geometry: 420x360/.test(stdout)) return true;
            }
            return false;
        }, 'the new window at 420x360');
        await app.waitForLine(new RegExp(`^page-load finished ${popup}$`));
    });

    test('lets the window-event hook keep a window open, and ends with status 0 when the last window closes', async () => {
        const url = siteA.serve('/close.html', page(`<script>
            const close = () => window.quorShell.invoke('probe_close', {});
            close().then(() => setTimeout(() => quorReport('still-open', true), 300)).then(() => setTimeout(close, 600));
        </script>`));
        const app = await openProbe(url);
        await app.waitForLine(/^window-event close-requested quor prevented$/);
        await reports.wait('still-open');
        await app.waitForLine(/^window-event destroyed quor$/);
        assert.deepEqual(await app.exited, { code: 0, signal: null });
    });

    // A worker task still running when the application ends (a query answered by a window, a
    // download) uses the application: a short one finishes before it is torn down, and one that
    // runs on does not hold the process up.
    for (const { ms, finishes } of [{ ms: 300, finishes: true }, { ms: 30000, finishes: false }]) {
        test(`ends with status 0 when it quits during a ${ms} ms worker task, which ${finishes ? 'finishes first' : 'ends with it'}`, async () => {
            const url = siteA.serve('/quit.html', page(`<script>
                window.quorShell.invoke('probe_quit_during_task', { ms: ${ms} });
            </script>`));
            const app = await openProbe(url);
            assert.deepEqual(await app.exited, { code: 0, signal: null });
            const finished = app.stdout.filter((line) => line.startsWith('task-finished'));
            assert.deepEqual(finished, finishes ? [`task-finished The application's event loop has ended`] : []);
        });
    }
});
