// Which downloads the real application lets a page start (quor-test-downloads,
// tests/documents/downloads: the configured site is origin A). A frame of another origin saves
// nothing without its user's press in it, and one file per press; an address that a page or a link
// marks as a download by itself is shown as what it is; the configured site's own document still
// saves without a press, a bounded number of times.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import { promisify } from 'node:util';

import { page, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);

const APP = 'quor-test-downloads';
const REFUSED = /^\[Quor\] Refused a download that no click of the user in its page asked for$/;

const fixture = siteAndSessions({ secondSite: true });

const attachment = (body) => ({ body, type: 'application/octet-stream', headers: { 'content-disposition': 'attachment' } });
const listDownloads = async () => (await fs.readdir(fixture.session.downloads).catch(() => [])).sort();
const refusals = (app) => app.stderr.filter((line) => REFUSED.test(line)).length;

describe('downloads a page may start', { concurrency: false }, () => {
    test('a frame of another origin saves nothing without a press, and a forged download mark saves nothing', async () => {
        const DRIVE_BY = 5;
        for (let n = 0; n < DRIVE_BY; n += 1) fixture.siteB.serve(`/files/driveby${n}.desktop`, attachment(`drive-by ${n}`));
        fixture.siteB.serve('/blob.html', page(`<script>
            const link = document.createElement('a');
            link.href = URL.createObjectURL(new Blob(['from a blob']));
            link.download = 'blob.desktop';
            document.body.appendChild(link);
            link.click();
        </script>`));
        // The stranger's frame adds hidden frames of attachments and clicks a blob link, all
        // unasked.
        fixture.siteB.serve('/frame.html', page(`<script>
            for (let n = 0; n < ${DRIVE_BY}; n += 1) {
                const frame = document.createElement('iframe');
                frame.style.display = 'none';
                frame.src = '/files/driveby' + n + '.desktop';
                document.body.appendChild(frame);
            }
            const blob = document.createElement('iframe');
            blob.src = '/blob.html';
            document.body.appendChild(blob);
        </script>`));
        // A page of another origin with an address that carries a mark of its own making.
        fixture.siteB.serve('/page.html', page('<p>just a page</p><script>quorReport("forged-shown", location.hash);</script>'));
        fixture.site.serve('/files/own.bin', attachment('the site\'s own'));
        fixture.site.serve('/start.html', page(`<iframe src="${fixture.siteB.url('/frame.html')}"></iframe>
            <iframe src="${fixture.siteB.url('/page.html')}#quor-download=marked.sh"></iframe>
            <script>
              // The configured site's document saves without a press, once the others have asked.
              setTimeout(() => {
                const frame = document.createElement('iframe');
                frame.src = '/files/own.bin';
                document.body.appendChild(frame);
              }, 1500);
            </script>`));
        const session = await fixture.startSession();
        const app = session.launch(APP);

        assert.equal((await fixture.reports.wait('forged-shown', { timeout: 30000 })).value, '#quor-download=marked.sh');
        await waitFor(async () => (await listDownloads()).includes('own.bin'), 'the site\'s own download', { timeout: 30000 });
        await waitFor(() => refusals(app) >= DRIVE_BY + 1, 'every download of the stranger refused', { timeout: 30000 });
        assert.deepEqual(await listDownloads(), ['own.bin']);
    });

    test('a press in the frame of another origin saves the one file it asks for', async () => {
        const ASKED = 3;
        for (let n = 0; n < ASKED; n += 1) fixture.siteB.serve(`/files/pressed${n}.bin`, attachment(`pressed ${n}`));
        // One click on the frame's button follows three attachment links, each into a hidden
        // frame of its own, as a "download all" button would.
        fixture.siteB.serve('/frame.html', page(`
            ${Array.from({ length: ASKED }, (_, n) => `<iframe name="into${n}" style="display:none"></iframe>
                <a class="file" href="/files/pressed${n}.bin" target="into${n}"></a>`).join('')}
            <button style="position:fixed;inset:0;width:100%;height:100%"
                onclick="for (const link of document.querySelectorAll('a.file')) link.click()">save</button>
            <script>quorReport('frame', true);</script>`));
        fixture.site.serve('/start.html', page(`<iframe src="${fixture.siteB.url('/frame.html')}"
            style="position:fixed;left:0;top:0;width:400px;height:400px;border:0"></iframe>`));
        const session = await fixture.startSession();
        const app = session.launch(APP);
        await fixture.reports.wait('frame', { timeout: 30000 });
        const [main] = await waitFor(async () => {
            const shown = await session.visibleWindowsOf(app.pid);
            return shown.length === 1 && shown;
        }, 'the main window');
        await run('xdotool', ['mousemove', '--window', main, '200', '200', 'click', '1'], { env: session.env });

        const isWhole = async (name) => /^pressed[0-9]\.bin$/.test(name)
            && (await fs.readFile(`${fixture.session.downloads}/${name}`, 'utf8').catch(() => '')) === `pressed ${name[7]}`;
        const [saved] = await waitFor(async () => {
            const names = await listDownloads();
            const whole = [];
            for (const name of names) if (await isWhole(name)) whole.push(name);
            return whole.length > 0 && whole;
        }, 'the pressed download', { timeout: 30000 });
        await waitFor(() => refusals(app) >= ASKED - 1, 'the other asks refused', { timeout: 30000 });
        assert.deepEqual(await listDownloads(), [saved]);
    });
});
