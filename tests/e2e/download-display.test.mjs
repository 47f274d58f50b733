// The download display of the real application (variant tests/documents/webview, start URL
// http://127.0.0.1:47651/start.html): the web view's own downloads appear in the window with their
// progress and end, a saved one is shown in the file manager (a test FileManager1 service on the
// session bus) when clicked, and the display goes away once nothing is in progress. The display is
// read and clicked through the accessibility bus, as assistive technology would. Its texts follow
// the user's UI language.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { page, siteAndSessions, waitFor, waitForBusName } from './harness/index.mjs';

const run = promisify(execFile);
const APPLICATION = 'quor-test-webview';
const TITLE = 'quor-webview';
const harness = (name) => fileURLToPath(new URL(`harness/${name}`, import.meta.url));

const fixture = siteAndSessions();

// The display's rows (named descendants of "Downloads", as it is called in `title`), or null
// while it is not shown.
async function display(session, app, title = 'Downloads') {
    const { stdout } = await run('/usr/bin/python3', [harness('accessible.py'), String(app.pid), title], { env: session.env });
    return JSON.parse(stdout);
}

const row = (rows, name) => rows?.find((entry) => entry.name === name);

describe('the download display', { concurrency: false }, () => {
    test('shows a saved and a failed download, reveals the saved file on a click, and hides once all have ended', async () => {
        const saved = 'the saved file';
        fixture.site.serve('/files/saved.bin', { body: saved, type: 'application/octet-stream' });
        // Announces more than it sends, then hangs up: the download fails.
        fixture.site.serve('/files/broken.bin', (request, response) => {
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': '100000' });
            response.write('x'.repeat(1000), () => setTimeout(() => response.destroy(), 200));
        });
        // Runs until the test lets it end.
        let endless;
        fixture.site.serve('/files/endless.bin', (request, response) => {
            endless = response;
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': '2000000' });
            response.write('y'.repeat(500000));
        });
        // One frame each: three links followed in one page would end all but the last navigation.
        fixture.site.serve('/start.html', page(`<p>files</p><script>
            for (const name of ['saved.bin', 'broken.bin', 'endless.bin']) {
                const frame = document.createElement('iframe');
                frame.src = '/files/' + name;
                document.body.appendChild(frame);
            }
        </script>`));
        const session = await fixture.startSession();
        const shown = path.join(session.root, 'file-manager.log');
        session.spawnHelper('/usr/bin/python3', [harness('file_manager_service.py'), shown]);
        await waitForBusName(session, 'org.freedesktop.FileManager1');
        // The pointer away from the display, which stays while the pointer rests on it.
        await run('xdotool', ['mousemove', '0', '0'], { env: session.env });
        const app = session.launch(APPLICATION, [], { env: { NO_AT_BRIDGE: '0' } });

        const rows = await waitFor(async () => {
            const current = await display(session, app);
            return row(current, 'saved.bin')?.description.startsWith('Saved')
                && row(current, 'broken.bin')?.description.startsWith('Failed')
                && row(current, 'endless.bin') && current;
        }, 'the display with a saved, a failed and a running download', { timeout: 30000 });
        assert.equal(row(rows, 'saved.bin').description, `Saved, ${saved.length} bytes`);
        assert.match(row(rows, 'broken.bin').description, /^Failed: \S/);
        assert.match(row(rows, 'endless.bin').description, / of 2\.0 MB$/);
        assert.equal(await fs.readFile(path.join(session.downloads, 'saved.bin'), 'utf8'), saved);

        await run('/usr/bin/python3', [harness('accessible.py'), String(app.pid), 'Downloads', '--click', 'saved.bin'], { env: session.env });
        const call = await waitFor(async () => (await fs.readFile(shown, 'utf8').catch(() => '')).trim(), 'a ShowItems call');
        assert.equal(call, `ShowItems file://${path.join(session.downloads, 'saved.bin')}`);

        assert.notEqual(await display(session, app), null, 'shown while a download runs');
        endless.destroy();
        await waitFor(async () => row(await display(session, app), 'endless.bin')?.description.startsWith('Failed'), 'the last download ended');
        await waitFor(async () => (await display(session, app)) === null, 'the display hidden', { timeout: 30000 });
    });

    test('gives the keyboard back to the page: keys reach it after a click on the display and after the display has gone', async () => {
        fixture.site.serve('/files/notes.bin', {
            body: 'notes', type: 'application/octet-stream',
            headers: { 'content-disposition': 'attachment; filename="notes.bin"' },
        });
        // The download starts from the page itself (a frame would take the keys).
        fixture.site.serve('/start.html', page(`<p>keys</p><script>
            addEventListener('keydown', (event) => quorReport('key', event.key));
            addEventListener('load', () => { location.href = '/files/notes.bin'; });
        </script>`));
        const session = await fixture.startSession({ windowManager: true });
        const shown = path.join(session.root, 'file-manager.log');
        session.spawnHelper('/usr/bin/python3', [harness('file_manager_service.py'), shown]);
        await waitForBusName(session, 'org.freedesktop.FileManager1');
        const xdotool = (...args) => run('xdotool', args, { env: session.env });
        // The pointer away from the display, which stays while the pointer rests on it.
        await xdotool('mousemove', '0', '0');
        const app = session.launch(APPLICATION, [], { env: { NO_AT_BRIDGE: '0' } });
        const saved = await waitFor(async () => {
            const current = row(await display(session, app), 'notes.bin');
            return current?.description.startsWith('Saved') && current;
        }, 'the saved download in the display', { timeout: 30000 });
        const [main] = await session.visibleWindows(TITLE);
        const keyReachesThePage = async (key) => {
            await xdotool('key', key);
            await fixture.reports.wait('key', { where: (report) => report.value === key, timeout: 5000 });
        };
        await xdotool('windowfocus', '--sync', main);
        await keyReachesThePage('x');

        const [x, y, width, height] = saved.extents;
        await xdotool('mousemove', String(x + Math.floor(width / 2)), String(y + Math.floor(height / 2)), 'click', '1');
        await waitFor(async () => (await fs.readFile(shown, 'utf8').catch(() => '')).trim(), 'the saved file shown');
        await xdotool('mousemove', '0', '0');
        await keyReachesThePage('a');

        await waitFor(async () => (await display(session, app)) === null, 'the display hidden', { timeout: 30000 });
        await keyReachesThePage('b');
        assert.deepEqual(app.stderr.filter((line) => /CRITICAL/.test(line)), []);
    });

    test('cancels a running download from its row: the partial file goes and the row says so', async () => {
        let endless;
        fixture.site.serve('/files/endless.bin', (request, response) => {
            endless = response;
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': '2000000' });
            response.write('y'.repeat(500000));
        });
        fixture.site.serve('/start.html', page('<iframe src="/files/endless.bin"></iframe>'));
        const session = await fixture.startSession();
        await run('xdotool', ['mousemove', '0', '0'], { env: session.env });
        const app = session.launch(APPLICATION, [], { env: { NO_AT_BRIDGE: '0' } });
        await waitFor(async () => / of 2\.0 MB$/.test(row(await display(session, app), 'endless.bin')?.description ?? ''), 'the running download', { timeout: 30000 });

        await run('/usr/bin/python3', [harness('accessible.py'), String(app.pid), 'Downloads', '--click', 'Cancel endless.bin'], { env: session.env });
        const rows = await waitFor(async () => {
            const current = await display(session, app);
            return row(current, 'endless.bin')?.description === 'Cancelled' && current;
        }, 'the download cancelled');
        assert.equal(row(rows, 'Cancel endless.bin'), undefined, 'no cancel button once it has ended');
        await waitFor(async () => (await fs.readdir(session.downloads)).length === 0, 'no file left in the download folder');
        endless.destroy();
    });

    test('speaks the user\'s language: a zh_CN locale gives its Chinese texts', async () => {
        const body = 'saved in Chinese';
        fixture.site.serve('/files/notes.bin', { body, type: 'application/octet-stream' });
        fixture.site.serve('/start.html', page('<iframe src="/files/notes.bin"></iframe>'));
        const session = await fixture.startSession();
        await run('xdotool', ['mousemove', '0', '0'], { env: session.env });
        const app = session.launch(APPLICATION, [], { env: { NO_AT_BRIDGE: '0', LANG: 'zh_CN.UTF-8' } });
        const rows = await waitFor(async () => {
            const current = await display(session, app, '下载');
            return row(current, 'notes.bin')?.description.startsWith('已保存') && current;
        }, 'the display with the saved download', { timeout: 30000 });
        assert.equal(row(rows, 'notes.bin').description, `已保存，${body.length} 字节`);
        assert.ok(row(rows, '关闭下载列表'), 'its close button named in Chinese');
    });
});
