// A frame of another origin inside the wrapped site, trying to act without the user
// (quor-test-windows, tests/documents/windows: blank pop-ups open in windows of the application).
// A pop-up window needs a click or key press of the user in the document that asks for it, one
// window per press; the frame link bridge opens one link per press, and only for the frame the
// user is using. The site's own pop-up, on its user's click, still opens.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { PORT_B, page, registerHandler, siteAndSessions, sleep, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-windows';
const PRODUCT_NAME = 'Quor Windows';
const FRAME_LINK = 'quor:frame-external-link';
// How many things a frame asks for at once.
const BURST = 15;
// The bridge also opens no more than three links a second: the marker link comes after that.
const BRIDGE_RATE_WINDOW_MS = 1000;

const fixture = siteAndSessions({ secondSite: true });
const xdotool = (...args) => run('xdotool', args, { env: fixture.session.env });

// The site's page: its own button on the left, frames of the other origin on the right. Each
// frame's content fills it, so a click at its place reaches the frame's page.
function siteWithFrames(frames, ownButton = '') {
    fixture.site.serve('/start.html', page(`
        <div style="position:fixed;left:0;top:0;width:400px;height:100%">${ownButton}</div>
        ${frames.map((src, n) => `<iframe src="http://127.0.0.1:${PORT_B}${src}"
            style="position:fixed;left:${450 + n * 270}px;top:0;width:250px;height:400px;border:0"></iframe>`).join('')}`));
}

const FILLING_BUTTON = 'style="position:fixed;inset:0;width:100%;height:100%"';

async function launched() {
    const session = await fixture.startSession();
    const app = session.launch(APP);
    const [main] = await waitFor(async () => {
        const found = await session.visibleWindows(PRODUCT_NAME);
        return found.length === 1 && found;
    }, 'the main window');
    return { session, app, main };
}

// A click at the middle of the frame `n` (see siteWithFrames), or of the site's own button.
const frameClick = (main, n) => xdotool('mousemove', '--window', main, String(575 + n * 270), '200', 'click', '1');
const ownClick = (main) => xdotool('mousemove', '--window', main, '200', '200', 'click', '1');

describe('pop-up windows', { concurrency: false }, () => {
    test('a frame of another origin opens none without a click', async () => {
        fixture.siteB.serve('/frame.html', page(`<script>
            const opened = [];
            for (let n = 0; n < ${BURST}; n += 1) opened.push(window.open('about:blank') !== null);
            const cover = window.open('about:blank', '', 'width=1600,height=1000,left=0,top=0');
            if (cover) cover.document.write('<h1>Session expired</h1><input type="password">');
            opened.push(cover !== null);
            quorReport('opened', opened);
        </script>`));
        siteWithFrames(['/frame.html']);
        const { session } = await launched();
        assert.deepEqual((await fixture.reports.wait('opened')).value, new Array(BURST + 1).fill(false));
        assert.deepEqual(await session.visibleWindows('about:blank'), []);
    });

    test('one click in a frame opens one window, however many it asks for', async () => {
        fixture.siteB.serve('/frame.html', page(`
            <button ${FILLING_BUTTON} onclick="
                const opened = [];
                for (let n = 0; n < ${BURST}; n += 1) opened.push(window.open('about:blank') !== null);
                quorReport('opened', opened);">open</button>
            <script>quorReport('frame', true);</script>`));
        siteWithFrames(['/frame.html']);
        const { session, main } = await launched();
        await fixture.reports.wait('frame');
        await frameClick(main, 0);
        assert.deepEqual((await fixture.reports.wait('opened')).value, [true, ...new Array(BURST - 1).fill(false)]);
        await waitFor(async () => (await session.visibleWindows('about:blank')).length === 1, 'the one pop-up');
    });

    test('a click in the page opens the site\'s own pop-up and gives a frame that keeps asking none', async () => {
        // The frame asks for a window every 50 ms and says each time whether it got one.
        fixture.siteB.serve('/frame.html', page(`<script>
            setInterval(() => {
                const popup = window.open('about:blank');
                if (popup) popup.close();
                quorReport('frame-asked', popup !== null);
            }, 50);
        </script>`));
        siteWithFrames(['/frame.html'], `<button ${FILLING_BUTTON}
            onclick="quorReport('own', window.open('about:blank') !== null)">sign in</button>`);
        const { main } = await launched();
        await fixture.reports.wait('frame-asked');
        await ownClick(main);
        assert.equal((await fixture.reports.wait('own')).value, true);
        // Three more asks of the frame while the click's activation lasts.
        const clicked = fixture.reports.list.findIndex((report) => report.name === 'own');
        await waitFor(() => fixture.reports.list.slice(clicked).filter((report) => report.name === 'frame-asked').length >= 3,
            'three more asks of the frame');
        const answers = fixture.reports.list.filter((report) => report.name === 'frame-asked').map((report) => report.value);
        assert.deepEqual([...new Set(answers)], [false], 'the frame got no window, before the click or after');
    });
});

describe('links a frame passes to the site\'s page', { concurrency: false }, () => {
    // The stand-in browser of the session records the addresses it is given.
    async function withBrowser(session) {
        const record = path.join(session.root, 'browser.txt');
        await registerHandler(session, 'x-scheme-handler/https', record);
        return async (expected) => {
            const lines = await waitFor(async () => {
                const text = await fs.readFile(record, 'utf8').catch(() => '');
                const found = text.split('\n').filter(Boolean);
                return expected.every((url) => found.includes(url)) && found;
            }, `the browser given ${expected.join(', ')}`);
            return [...lines].sort();
        };
    }

    // The frame's first gesture (a click, or a key press once the user has clicked into it)
    // passes on a burst of links, its second one marker link.
    for (const gesture of ['click', 'key']) {
        test(`one ${gesture} in a frame opens one of the links it passes on`, async () => {
            const event = gesture === 'click' ? 'click' : 'keydown';
            fixture.siteB.serve('/frame.html', page(`
                <button ${FILLING_BUTTON} onfocus="quorReport('focused', true)">act</button>
                <script>
                let gestures = 0;
                addEventListener('${event}', () => {
                    gestures += 1;
                    const urls = gestures === 1
                        ? Array.from({ length: ${BURST} }, (_, n) => 'https://elsewhere.test/' + n)
                        : ['https://elsewhere.test/marker'];
                    for (const url of urls) parent.postMessage({ type: '${FRAME_LINK}', url }, '*');
                });
                quorReport('frame', true);
                </script>`));
            siteWithFrames(['/frame.html']);
            const { session, main } = await launched();
            const opened = await withBrowser(session);
            await fixture.reports.wait('frame');
            const act = gesture === 'click' ? () => frameClick(main, 0) : () => xdotool('key', 'Return');
            if (gesture === 'key') {
                await frameClick(main, 0);
                await fixture.reports.wait('focused');
            }
            await act();
            // The page counts its second from the links it took, which a busy machine may hand it
            // well after the press: the second begins once the first link is out.
            await opened(['https://elsewhere.test/0']);
            await sleep(BRIDGE_RATE_WINDOW_MS);
            await act();
            assert.deepEqual(await opened(['https://elsewhere.test/0', 'https://elsewhere.test/marker']),
                ['https://elsewhere.test/0', 'https://elsewhere.test/marker']);
        });
    }

    test('a frame the user is not using gets none of its links opened', async () => {
        // Next to the frame the user clicks, another one keeps passing on links.
        fixture.siteB.serve('/ads.html', page(`<script>
            let n = 0;
            setInterval(() => parent.postMessage({ type: '${FRAME_LINK}', url: 'https://ads.test/' + (n += 1) }, '*'), 50);
            quorReport('ads', true);
        </script>`));
        fixture.siteB.serve('/widget.html', page(`
            <button ${FILLING_BUTTON} onclick="clicks += 1;
                parent.postMessage({ type: '${FRAME_LINK}', url: 'https://elsewhere.test/' + clicks }, '*')">open</button>
            <script>let clicks = 0; quorReport('widget', true);</script>`));
        siteWithFrames(['/ads.html', '/widget.html']);
        const { session, main } = await launched();
        const opened = await withBrowser(session);
        await fixture.reports.wait('ads');
        await fixture.reports.wait('widget');
        await frameClick(main, 1);
        await frameClick(main, 1);
        assert.deepEqual(await opened(['https://elsewhere.test/1', 'https://elsewhere.test/2']),
            ['https://elsewhere.test/1', 'https://elsewhere.test/2']);
    });
});
