// What lands in the download folder, on both roads of the real application (quor-test-faults,
// tests/documents/faults): names that terminals or the file system refuse, partial-file names an
// archive planted in the folder, and a body the server cut short.
//
// Each test serves its own start page, which starts the downloads itself and reports back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { page, reportOf, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-faults';
const harness = (name) => fileURLToPath(new URL(`harness/${name}`, import.meta.url));

const fixture = siteAndSessions({ secondSite: true });
let app;

// Launches the application on a start page that runs `script` (an async function body) with
// `download(url, filename)` (the command road, settling to {ok: true} or {ok: false, error}) and
// `inFrame(path)` (the web view's own road: a frame of its own per download) at hand. The page
// waits until the test has prepared the download folder.
async function launchRunning(script, { env = {} } = {}) {
    // The page's one request for /ready is answered when the test starts it.
    let start;
    const started = new Promise((resolve) => { start = resolve; });
    fixture.site.serve('/ready', (request, response) => started.then(() => response.end('yes')));
    fixture.site.serve('/faults.html', page(`<script>
const download = (url, filename) => window.quorShell.invoke('download_file', { params: {
    url, filename, language: 'en-US', user_agent: navigator.userAgent, page_url: location.href } })
  .then(() => ({ ok: true }), (error) => ({ ok: false, error: String(error) }));
const inFrame = (path) => {
  const frame = document.createElement('iframe');
  frame.src = path;
  document.body.appendChild(frame);
};
(async () => {
  await fetch('/ready');
  ${script}
})().catch((error) => quorReport('page-error', String(error)));
</script>`));
    const session = await fixture.startSession();
    app = session.launch(APP, [], { env });
    await fs.mkdir(session.downloads, { recursive: true });
    return { session, start };
}

const listDownloads = async () => (await fs.readdir(fixture.session.downloads)).sort();
const attachment = (name, body) => ({
    body,
    type: 'application/octet-stream',
    headers: { 'content-disposition': `attachment; filename*=UTF-8''${encodeURIComponent(name)}` },
});

describe('names of saved files', { concurrency: false }, () => {
    test('control characters and names too long for the file system are saved under safe names on both roads', async () => {
        const long = 's'.repeat(300);
        const cases = [
            { proposed: '\x1b[31mred\tone.txt', command: '_[31mred_one.txt', view: '_[31mred_one-1.txt' },
            // The web view writes "<name>.wkdownload" beside the file: its names are shorter still.
            { proposed: `${long}.txt`, command: `${'s'.repeat(251)}.txt`, view: `${'s'.repeat(240)}.txt` },
        ];
        for (const [index, c] of cases.entries()) {
            fixture.site.serve(`/view/${index}`, attachment(c.proposed, `view ${index}`));
            fixture.siteB.serve(`/command/${index}`, { body: `command ${index}` });
        }
        const { start } = await launchRunning(`
for (const index of ${JSON.stringify(cases.map((c, index) => index))}) {
  const proposed = ${JSON.stringify(cases.map((c) => c.proposed))}[index];
  quorReport('command', await download(${JSON.stringify(fixture.siteB.url('/command/'))} + index, proposed));
  inFrame('/view/' + index);
}`);
        start();
        for (const c of cases) assert.deepEqual((await reportOf(fixture.reports, app, 'command', 30000)), { ok: true });
        const expected = new Map(cases.flatMap((c, index) => [[c.command, `command ${index}`], [c.view, `view ${index}`]]));
        await waitFor(async () => {
            for (const [name, body] of expected) {
                if ((await fs.readFile(path.join(fixture.session.downloads, name), 'utf8').catch(() => null)) !== body) return false;
            }
            return true;
        }, 'every file under its safe name', { timeout: 30000 }).catch(async (error) => {
            error.message += `\nfolder: ${JSON.stringify(await listDownloads())}`;
            throw error;
        });
        assert.deepEqual(await listDownloads(), [...expected.keys()].sort());
    });
});

describe('files planted in the download folder', { concurrency: false }, () => {
    test('a link or a pipe under a download\'s partial-file name is neither followed nor opened', async () => {
        fixture.site.serve('/files/report.pdf', attachment('report.pdf', 'the report'));
        fixture.site.serve('/files/notes.txt', attachment('notes.txt', 'the notes'));
        const { session, start } = await launchRunning(`inFrame('/files/report.pdf'); inFrame('/files/notes.txt');`);
        const outside = path.join(session.root, 'outside.txt');
        await fs.writeFile(outside, 'outside, untouched');
        const link = path.join(session.downloads, 'report.pdf.wkdownload');
        await fs.symlink(outside, link);
        const pipe = path.join(session.downloads, 'notes.txt.wkdownload');
        await run('mkfifo', [pipe]);
        start();

        await waitFor(async () => {
            const report = await fs.readFile(path.join(session.downloads, 'report-1.pdf'), 'utf8').catch(() => '');
            const notes = await fs.readFile(path.join(session.downloads, 'notes-1.txt'), 'utf8').catch(() => '');
            return report === 'the report' && notes === 'the notes';
        }, 'both files saved beside the planted names', { timeout: 30000 }).catch(async (error) => {
            error.message += `\nfolder: ${JSON.stringify(await listDownloads())}`;
            throw error;
        });
        assert.equal(await fs.readFile(outside, 'utf8'), 'outside, untouched');
        assert.equal(await fs.readlink(link), outside);
        assert.ok((await fs.lstat(pipe)).isFIFO(), 'the pipe is still there');
        assert.deepEqual(await listDownloads(), ['notes-1.txt', 'notes.txt.wkdownload', 'report-1.pdf', 'report.pdf.wkdownload']);
        for (const name of ['report-1.pdf', 'notes-1.txt']) {
            assert.ok((await fs.lstat(path.join(session.downloads, name))).isFile(), `${name} is a file of its own`);
        }
    });
});

describe('a body the server cuts short', { concurrency: false }, () => {
    test('is a failed download on the web view\'s road: nothing under its name, and the display says it failed', async () => {
        // Announces a million bytes, sends a thousand and closes the connection in good order.
        fixture.site.serve('/files/short.bin', (request, response) => {
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': '1000000', connection: 'close' });
            response.end('x'.repeat(1000));
        });
        fixture.site.serve('/files/whole.bin', attachment('whole.bin', 'the whole file'));
        const { session, start } = await launchRunning(`inFrame('/files/short.bin'); inFrame('/files/whole.bin');`, { env: { NO_AT_BRIDGE: '0' } });
        await run('xdotool', ['mousemove', '0', '0'], { env: session.env });
        start();
        const display = async () => JSON.parse((await run('/usr/bin/python3', [harness('accessible.py'), String(app.pid), 'Downloads'], { env: session.env })).stdout);
        const rows = await waitFor(async () => {
            const current = await display();
            const short = current?.find((entry) => entry.name === 'short.bin');
            return short && !/ of /.test(short.description) && current;
        }, 'the short download ended', { timeout: 30000 });
        assert.equal(rows.find((entry) => entry.name === 'short.bin').description, 'Failed: the file arrived incomplete');
        await waitFor(async () => (await fs.readFile(path.join(session.downloads, 'whole.bin'), 'utf8').catch(() => '')) === 'the whole file', 'the whole file saved');
        assert.deepEqual(await listDownloads(), ['whole.bin']);
    });
});

describe('downloads a page starts', { concurrency: false }, () => {
    test('several started in one go are all saved: links, blob links, links never put into the document and a same-origin frame\'s links', async () => {
        const files = { 'one.txt': 'one', 'two.zip': 'two', 'three.txt': 'three', 'frame-one.txt': 'frame one', 'frame-two.txt': 'frame two' };
        for (const [name, body] of Object.entries(files)) fixture.site.serve(`/files/${name}`, { body, type: 'text/plain' });
        fixture.site.serve('/frame.html', page('<a href="/files/frame-one.txt" download>1</a><a href="/files/frame-two.txt" download="frame-two.txt">2</a>'));
        const { start } = await launchRunning(`
document.body.insertAdjacentHTML('beforeend', '<a class="file" href="/files/one.txt" download>1</a>'
  + '<a class="file" href="/files/two.zip">2</a><a class="file" href="/files/three.txt" download="three.txt">3</a>');
const frame = document.createElement('iframe');
frame.src = '/frame.html';
await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
// A "download all" button's work, in one script run.
for (const link of document.querySelectorAll('a.file')) link.click();
for (const text of ['blob one', 'blob two']) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text]));
  link.download = text.replace(' ', '-') + '.txt';
  document.body.appendChild(link);
  link.click();
}
for (const link of frame.contentDocument.querySelectorAll('a')) link.click();
// Links never put into the document, as many sites save files.
for (const text of ['detached one', 'detached two']) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text]));
  link.download = text.replace(' ', '-') + '.txt';
  link.click();
}`);
        start();
        const expected = {
            ...files, 'blob-one.txt': 'blob one', 'blob-two.txt': 'blob two', 'detached-one.txt': 'detached one', 'detached-two.txt': 'detached two',
        };
        await waitFor(async () => {
            for (const [name, body] of Object.entries(expected)) {
                if ((await fs.readFile(path.join(fixture.session.downloads, name), 'utf8').catch(() => null)) !== body) return false;
            }
            return true;
        }, 'every file saved', { timeout: 30000 }).catch(async (error) => {
            error.message += `\nfolder: ${JSON.stringify(await listDownloads())}`;
            throw error;
        });
        assert.deepEqual(await listDownloads(), Object.keys(expected).sort());
    });

    test('another origin\'s PDF on a page that may not call download_file is saved on its user\'s click, and the page stays', async () => {
        fixture.site.serve('/files/report.pdf', { body: '%PDF-1.4 the report', type: 'application/pdf' });
        // Origin B may not call the command: the link falls back to the web view's own download.
        // B is no configured site, so its download needs its user's click, as any page's would.
        fixture.siteB.serve('/notes.html', page(`<a id="report" href="${fixture.site.url('/files/report.pdf')}"
            style="position: fixed; inset: 0">report</a><script>
let ticks = 0;
setInterval(() => quorReport('tick', ++ticks), 200);
addEventListener('load', () => quorReport('notes', true));
</script>`));
        const { session, start } = await launchRunning(`location.href = ${JSON.stringify(fixture.siteB.url('/notes.html'))};`);
        start();
        await fixture.reports.wait('notes', { timeout: 30000 });
        const [main] = await waitFor(async () => {
            const shown = await session.visibleWindowsOf(app.pid);
            return shown.length === 1 && shown;
        }, 'the main window');
        await run('xdotool', ['mousemove', '--window', main, '200', '200', 'click', '1'], { env: session.env });
        await waitFor(async () => (await fs.readFile(path.join(fixture.session.downloads, 'report.pdf'), 'utf8').catch(() => '')) === '%PDF-1.4 the report',
            'the PDF saved', { timeout: 30000 }).catch(async (error) => {
            error.message += `\nfolder: ${JSON.stringify(await listDownloads())}\n${app.stderr.join('\n')}`;
            throw error;
        });
        const ticksWhenSaved = fixture.reports.list.filter((r) => r.name === 'tick').length;
        await fixture.reports.wait('tick', { where: (r) => r.value > ticksWhenSaved + 2 });
    });
});
