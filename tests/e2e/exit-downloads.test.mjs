// Quitting while downloads still run (quor-test-downloads, tests/documents/downloads): whichever
// way the application ends that it controls, the partial file of a download cut short does not
// stay behind looking like a whole one, on both download roads (the download_file command and
// the web view's own download).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';

import { page, siteAndSessions, waitFor } from './harness/index.mjs';

const APP = 'quor-test-downloads';

const fixture = siteAndSessions();

// A body that starts and never ends: the download stays under way until the application quits.
function serveEndlessBody(path, headers) {
    fixture.site.serve(path, (request, response) => {
        response.writeHead(200, { 'content-type': 'application/octet-stream', ...headers });
        response.write(Buffer.alloc(256 * 1024, 0x61));
    });
}

// The start page: starts the download by its road, and quits through quit_app once the test
// answers /quit (the test holds that answer until the partial file is there).
function startPage(road) {
    const start = road === 'download_file'
        ? `window.quorShell.invoke('download_file', { params: {
               url: location.origin + '/endless.bin', filename: 'endless.bin', language: 'en-US',
               user_agent: navigator.userAgent, page_url: location.href } });`
        : `location.href = '/endless-attachment.bin';`;
    return page(`<script>
        addEventListener('load', () => {
            fetch('/quit').then(() => window.quorShell.invoke('quit_app', {}));
            ${start}
        });
    </script>`);
}

const partialFiles = async (folder) => (await fs.readdir(folder).catch(() => [])).filter((name) => name.startsWith('endless'));

describe('quitting during a download', { concurrency: false }, () => {
    const cases = [
        ['download_file', 'quit_app'],
        ['download_file', 'SIGTERM'],
    ];
    for (const [road, exit] of cases) {
        test(`by ${exit} leaves no partial file of ${road}`, async () => {
            let quit;
            const quitAsked = new Promise((resolve) => { quit = resolve; });
            fixture.site.serve('/start.html', startPage(road));
            fixture.site.serve('/quit', (request, response) => {
                quitAsked.then(() => response.end('now'));
            });
            serveEndlessBody('/endless.bin', {});
            serveEndlessBody('/endless-attachment.bin', { 'content-disposition': 'attachment; filename="endless.bin"' });
            const session = await fixture.startSession();
            const app = session.launch(APP);

            // The partial file holds some of the body: the download is under way.
            await waitFor(async () => {
                for (const name of await partialFiles(session.downloads)) {
                    const { size } = await fs.stat(`${session.downloads}/${name}`).catch(() => ({ size: 0 }));
                    if (size > 0) return true;
                }
                return false;
            }, `the partial file of ${road}`);

            if (exit === 'SIGTERM') app.child.kill('SIGTERM');
            else quit();
            assert.deepEqual(await app.exited, { code: 0, signal: null });
            assert.deepEqual(await partialFiles(session.downloads), [], 'a partial file stayed');
        });
    }
});
