// The last address never traps the user (quor-test-windows, tests/documents/windows, restoring
// the last URL, start URL http://127.0.0.1:47651/start.html): quitting while the window shows a
// file the site serves (an uploaded picture a "_blank" link opened in place) or a page of another
// port keeps the last page the user can come back from, and the next start opens the site.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { PORT_B, page, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-windows';
const IDENTIFIER = 'com.quor.e2e.windows';

const fixture = siteAndSessions({ secondSite: true });

describe('the last address at the next start', { concurrency: false }, () => {
    const cases = [
        {
            name: 'a picture of the site, opened in place by a "_blank" link',
            // Large and red, so that the window shows it where the test looks.
            async serve() {
                const { stdout } = await run('convert', ['-size', '1600x1200', 'xc:red', 'png:-'], { encoding: 'buffer', maxBuffer: 1 << 24 });
                fixture.site.serve('/uploads/photo.png', { body: stdout, type: 'image/png' });
                return fixture.site.url('/uploads/photo.png');
            },
            shown: (session) => waitFor(async () => (await session.pixel(200, 200)) === '255,0,0', 'the picture in the window'),
        },
        {
            name: 'a page of another port, where the commands are refused',
            async serve() {
                fixture.siteB.serve('/elsewhere.html', page('<script>quorReport("elsewhere", location.href);</script>'));
                return `http://127.0.0.1:${PORT_B}/elsewhere.html`;
            },
            shown: () => fixture.reports.wait('elsewhere'),
        },
    ];
    test('quitting on a file opens the last page of the run, not an older one', async () => {
        const picture = await cases[0].serve();
        fixture.site.serve('/start.html', page(`<script>
quorReport('start', location.href);
addEventListener('load', () => { location.href = '/inbox.html?folder=7'; });
</script>`));
        fixture.site.serve('/inbox.html', page(`<a id="file" href="${picture}" target="_blank">photo</a><script>
quorReport('inbox', location.href);
addEventListener('load', () => document.getElementById('file').click());
</script>`));
        const session = await fixture.startSession();
        const first = session.launch(APP);
        const inbox = (await fixture.reports.wait('inbox')).value;
        await cases[0].shown(session);
        first.child.kill('SIGTERM');
        assert.deepEqual(await first.exited, { code: 0, signal: null });
        assert.equal(await fs.readFile(path.join(session.config, IDENTIFIER, 'last-url.txt'), 'utf8'), inbox);

        fixture.reports.list.length = 0;
        fixture.site.serve('/inbox.html', page('<script>quorReport("inbox", location.href);</script>'));
        session.launch(APP);
        assert.equal((await fixture.reports.wait('inbox', { timeout: 20000 })).value, inbox);
    });

    for (const c of cases) {
        test(`quitting on ${c.name} opens the site again`, async () => {
            const away = await c.serve();
            fixture.site.serve('/start.html', page(`<a id="away" href="${away}" target="_blank">away</a><script>
quorReport('start', location.href);
addEventListener('load', () => document.getElementById('away').click());
</script>`));
            const session = await fixture.startSession();
            const first = session.launch(APP);
            await fixture.reports.wait('start');
            await c.shown(session);
            first.child.kill('SIGTERM');
            assert.deepEqual(await first.exited, { code: 0, signal: null });
            const saved = await fs.readFile(path.join(session.config, IDENTIFIER, 'last-url.txt'), 'utf8').catch(() => null);
            assert.notEqual(saved, away, 'the file never holds the address the user cannot leave');

            fixture.reports.list.length = 0;
            fixture.site.serve('/start.html', page('<script>quorReport("start", location.href);</script>'));
            session.launch(APP);
            assert.equal((await fixture.reports.wait('start', { timeout: 20000 })).value, fixture.site.url('/start.html'));
        });
    }
});
