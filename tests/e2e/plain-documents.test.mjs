// Documents the page scripts never act in, shown in the real application: a file the site serves
// sandboxed without scripts (uploads often are: no script runs there) and a PDF (the engine's own
// viewer, a frame of its own origin, holds the focus, and the PDF document never completes the
// scripts' set-up). The product's keys still work there, and an undecorated pop-up showing such a
// document can still be dragged by its top band.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { page, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const fixture = siteAndSessions();
const xdotool = (...args) => run('xdotool', args, { env: fixture.session.env }).then(({ stdout }) => stdout.trim());

const SANDBOXED = { 'content-security-policy': 'sandbox' };

// A one-page PDF with a line of text, its cross-reference table computed.
function onePagePdf(text) {
    const stream = `BT /F1 24 Tf 72 700 Td (${text}) Tj ET`;
    const objects = [
        '<< /Type /Catalog /Pages 2 0 R >>',
        '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
        `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
        '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    ];
    let body = '%PDF-1.4\n';
    const offsets = objects.map((object, i) => {
        const at = body.length;
        body += `${i + 1} 0 obj\n${object}\nendobj\n`;
        return at;
    });
    const xref = body.length;
    body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
    body += offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
    body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
    return Buffer.from(body, 'latin1');
}

const DOCUMENTS = {
    'a text file served sandboxed': { body: 'notes\n'.repeat(40), type: 'text/plain', headers: SANDBOXED },
    'a PDF': { body: onePagePdf('Quarterly notes'), type: 'application/pdf' },
};

async function windowTitled(title) {
    const [id] = await waitFor(async () => {
        const found = await fixture.session.visibleWindows(title);
        return found.length === 1 && found;
    }, `the window "${title}"`, { timeout: 20000 });
    return id;
}

async function geometryOf(id) {
    const stdout = await xdotool('getwindowgeometry', '--shell', id);
    const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(stdout)[1]);
    return { x: value('X'), y: value('Y') };
}

const requestsOf = (path) => fixture.site.paths().filter((requested) => requested === path).length;

// The site lives as long as the file: each test's document gets an address of its own.
let documents = 0;
function serveDocument(response) {
    const path = `/document-${++documents}`;
    fixture.site.serve(path, response);
    return path;
}

// quor-test-webview: decorated, titled "quor-webview", start URL /start.html, one window.
describe('the product\'s keys on a document the page scripts do not reach', { concurrency: false }, () => {
    // The start page follows its link once it has the keyboard, so the document has a page behind
    // it and the keys typed next reach it; shown again, the start page reports how wide its view is
    // (the window is 1000 px wide: narrower once zoomed in).
    async function openDocument(response, { wayland = false } = {}) {
        const path = serveDocument(response);
        fixture.site.serve('/start.html', page(`<a id="away" href="${path}">document</a><script>
            addEventListener('pageshow', () => { if (history.length > 1) quorReport('again', innerWidth); });
            const away = () => { if (history.length === 1) document.getElementById('away').click(); };
            addEventListener('load', () => (document.hasFocus() ? away() : addEventListener('focus', away, { once: true })));
        </script>`));
        await fixture.startSession({ wayland });
        const app = fixture.session.launch('quor-test-webview');
        const id = await windowTitled('quor-webview');
        // Weston hands a new window the keyboard by itself.
        if (!wayland) await xdotool('windowfocus', '--sync', id);
        await waitFor(() => requestsOf(path) === 1, 'the document requested');
        return { app, path };
    }

    for (const [name, response] of Object.entries(DOCUMENTS)) {
        test(`${name}: Ctrl+R reloads it, Ctrl+= zooms in and Alt+Left goes back`, async () => {
            const { path } = await openDocument(response);
            await xdotool('key', 'ctrl+r');
            await waitFor(() => requestsOf(path) === 2, 'the document loaded again');
            await xdotool('key', 'ctrl+equal');
            await xdotool('key', 'alt+Left');
            const width = (await fixture.reports.wait('again')).value;
            assert.ok(width > 850 && width < 950, `the page behind it shows zoomed to 110%: ${width} px wide`);
        });

        for (const wayland of [false, true]) {
            test(`${name}: Ctrl+W closes the window${wayland ? ', on Wayland too' : ''}`, async () => {
                const { app } = await openDocument(response, { wayland });
                await xdotool('key', 'ctrl+w');
                assert.deepEqual(await app.exited, { code: 0, signal: null });
            });
        }
    }
});

// Where the page scripts run, the keys are theirs and the page's: a page that takes Alt+Left for
// itself (an editor) gets it, and stays.
describe('the product\'s keys where the page scripts run', { concurrency: false }, () => {
    const pages = {
        'a page': {},
        'a page sandboxed with scripts allowed': { 'content-security-policy': 'sandbox allow-scripts' },
    };
    for (const [name, headers] of Object.entries(pages)) {
        test(`${name} that takes Alt+Left for itself keeps it`, async () => {
            const path = serveDocument({
                type: 'text/html',
                headers,
                body: page(`<script>
                    addEventListener('keydown', (event) => {
                        if (event.key !== 'ArrowLeft') return;
                        event.preventDefault();
                        quorReport('taken', location.pathname);
                    });
                </script>`),
            });
            fixture.site.serve('/start.html', page(`<script>
                addEventListener('pageshow', () => quorReport('shown', location.pathname));
                addEventListener('load', () => { if (history.length === 1) location.href = '${path}'; });
            </script>`));
            await fixture.startSession();
            fixture.session.launch('quor-test-webview');
            const id = await windowTitled('quor-webview');
            await waitFor(() => requestsOf(path) === 1, 'the page requested');
            await xdotool('windowfocus', '--sync', id);
            await xdotool('key', 'alt+Left');
            assert.equal((await fixture.reports.wait('taken')).value, path);
            assert.deepEqual(fixture.reports.list.filter((report) => report.name === 'shown').map((report) => report.value), ['/start.html']);
        });
    }
});

// quor-test-popups: undecorated windows, new_window on, start URL /start.html.
describe('an undecorated pop-up on such a document', { concurrency: false }, () => {
    // Answers the pop-up showing a text file served sandboxed, once it is on screen, and where it is.
    async function openPopup() {
        const path = serveDocument(DOCUMENTS['a text file served sandboxed']);
        fixture.site.serve('/start.html', page(`<button style="position: fixed; inset: 0; width: 100%; height: 100%"
            onclick="window.open('${path}', 'doc', 'width=500,height=400')">open</button><script>quorReport('start', true);</script>`));
        await fixture.startSession({ windowManager: 'openbox' });
        fixture.session.launch('quor-test-popups');
        // The first start of the application and its window manager is the slow step on a busy machine.
        await fixture.reports.wait('start', { timeout: 40000 });
        await xdotool('mousemove', '--window', await windowTitled('Quor Popups'), '200', '200', 'click', '1');
        await waitFor(() => requestsOf(path) === 1, 'the document requested');
        const popup = await windowTitled('127.0.0.1');
        return { popup, at: await geometryOf(popup) };
    }

    test('a drag in its top band moves it', async () => {
        const { popup, at } = await openPopup();
        await xdotool('mousemove', '--sync', String(at.x + 200), String(at.y + 8));
        await xdotool('mousedown', '1');
        for (const step of [10, 40, 80, 120]) {
            await xdotool('mousemove', '--sync', String(at.x + 200 + step), String(at.y + 8 + step));
        }
        await xdotool('mouseup', '1');
        await waitFor(async () => {
            const now = await geometryOf(popup);
            return now.x > at.x + 60 && now.y > at.y + 60;
        }, 'the pop-up moved with the pointer');
    });

    test('a double click in its top band makes it full screen', async () => {
        const { popup, at } = await openPopup();
        await xdotool('mousemove', '--sync', String(at.x + 200), String(at.y + 8));
        await xdotool('click', '--repeat', '2', '--delay', '80', '1');
        await waitFor(async () => {
            const { stdout } = await run('xprop', ['-id', popup, '_NET_WM_STATE'], { env: fixture.session.env });
            return stdout.includes('_NET_WM_STATE_FULLSCREEN');
        }, 'the pop-up full screen');
    });
});
