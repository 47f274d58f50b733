import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';
import { scriptSource } from './harness/scripts.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const FRAME_LINK = 'quor:frame-external-link';
const opens = (qp) => qp.invokes.filter((c) => c.name === 'plugin:shell|open').map((c) => c.args.path);

// A top page on origin A holding a frame of origin B, which holds the links and records what
// reaches its own handlers.
async function openFramed(frameBody, options = {}) {
    h.b.serve('/frame.html', html(frameBody, `<script>
        window.seen = [];
        document.addEventListener('click', (event) => {
            const anchor = event.target.closest('a');
            seen.push(anchor && anchor.id);
        });
    </script>`));
    h.a.serve('/inner.html', html('<p>inner</p>'));
    h.a.serve('/top.html', html(`<iframe src="${h.b.url('/frame.html')}"></iframe>`));
    const qp = await h.open(h.a.url('/top.html'), options);
    return { qp, frame: qp.page.frames()[1], frameLocator: qp.page.frameLocator('iframe') };
}

describe('frame end', () => {
    test('installs nothing in the top window', async () => {
        h.a.serve('/plain.html', html('<p>top</p>'));
        const qp = await h.open(h.a.url('/plain.html'), { scripts: ['link_helpers', 'auth', 'frame_links'] });
        assert.equal(await qp.page.evaluate(() => window.open.toString().includes('[native code]')), true);
        await qp.close();
    });

    test('a link to another site is opened by the top page and the frame stays', async () => {
        const { qp, frame, frameLocator } = await openFramed('<a id="ext" href="https://other.org/away">away</a>');
        await frameLocator.locator('#ext').click();
        await qp.waitFor(() => opens(qp).length === 1);
        assert.deepEqual(opens(qp), ['https://other.org/away']);
        assert.equal(qp.invokes[0].frame, h.a.url('/top.html'));
        assert.equal(frame.url(), h.b.url('/frame.html'));
        assert.deepEqual(await frame.evaluate(() => window.seen), []);
        await qp.close();
    });

    test('a link to a page of the wrapped site navigates the frame as usual', async () => {
        const { qp, frame, frameLocator } = await openFramed(`<a id="int" href="${h.a.url('/inner.html')}">inner</a>`);
        await Promise.all([frame.waitForURL(h.a.url('/inner.html')), frameLocator.locator('#int').click()]);
        await qp.flush();
        assert.deepEqual(qp.invokes, []);
        await qp.close();
    });

    test('a sign-in link stays with the frame', async () => {
        const { qp, frame, frameLocator } = await openFramed('<a id="auth" href="https://accounts.google.com/o">sign in</a>');
        await Promise.all([frame.waitForURL('https://accounts.google.com/o'), frameLocator.locator('#auth').click()]);
        assert.deepEqual(qp.invokes, []);
        await qp.close();
    });

    test('a mailto: link reaches the top unless the frame page claims it', async () => {
        const { qp, frameLocator } = await openFramed(`
            <a id="mail" href="mailto:a@example.org">mail</a>
            <a id="claimed" href="mailto:b@example.org" onclick="event.preventDefault()">claimed</a>`);
        await frameLocator.locator('#claimed').click();
        await frameLocator.locator('#mail').click();
        await qp.waitFor(() => opens(qp).length > 0);
        await qp.flush();
        assert.deepEqual(opens(qp), ['mailto:a@example.org']);
        await qp.close();
    });

    test('window.open forwards an external _blank pop-up and keeps the rest with the frame', async () => {
        const { qp, frame } = await openFramed('<p>frame</p>');
        const results = await frame.evaluate((internal) => {
            const kind = (value) => (value === null ? null : value === window ? 'self' : typeof value);
            const popups = [
                window.open('https://other.org/pop', '_BLANK'),
                window.open('https://other.org/named', 'sidebar'),
                window.open(internal),
                window.open(),
            ];
            const kinds = popups.map(kind);
            popups.forEach((p) => p && p.close());
            return kinds;
        }, h.a.url('/inner.html'));
        assert.deepEqual(results, [null, 'object', 'object', 'object']);
        await qp.waitFor(() => opens(qp).length === 1);
        assert.deepEqual(opens(qp), ['https://other.org/pop']);
        await qp.close();
    });

    test('with force_internal_navigation frames forward nothing and the top ignores messages', async () => {
        const { qp, frame, frameLocator } = await openFramed('<a id="ext" href="https://other.org/away">away</a>',
            { config: { force_internal_navigation: true } });
        await frame.evaluate((type) => parent.postMessage({ type, url: 'https://other.org/direct' }, '*'), FRAME_LINK);
        await Promise.all([frame.waitForURL('https://other.org/away'), frameLocator.locator('#ext').click()]);
        await qp.flush();
        assert.deepEqual(qp.invokes, []);
        await qp.close();
    });
});

describe('top end', () => {
    test('messages from frames: only external http(s), mailto: and tel: addresses open', async () => {
        const { qp, frame } = await openFramed('<p>frame</p>');
        const urls = [
            'https://other.org/ok',
            h.a.url('/inner.html'),                 // internal: a frame never navigates the top
            'https://accounts.google.com/o',        // sign-in page
            'javascript:alert(1)',
            'ftp://other.org/file',
            '/relative',                            // logged and dropped
            'tel:+123',
        ];
        await frame.evaluate(({ type, list }) => {
            for (const url of list) parent.postMessage({ type, url }, '*');
            parent.postMessage({ type: 'other', url: 'https://other.org/wrong-type' }, '*');
            parent.postMessage({ type, url: 42 }, '*');
            parent.postMessage('https://other.org/plain-text', '*');
        }, { type: FRAME_LINK, list: urls });
        await qp.waitFor(() => opens(qp).length === 2);
        await qp.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
        await qp.flush();
        assert.deepEqual(opens(qp), ['https://other.org/ok', 'tel:+123']);
        const failures = qp.console.filter((l) => l.text.startsWith('[Quor] Failed to route frame link:'));
        assert.equal(failures.length, 1);
        assert.equal(failures[0].type, 'error');
        await qp.close();
    });

    test('messages from the top itself or from a pop-up are ignored', async () => {
        h.a.serve('/popup.html', html('<p>popup</p>'));
        const { qp } = await openFramed('<p>frame</p>');
        await qp.page.evaluate((type) => window.postMessage({ type, url: 'https://other.org/self' }, '*'), FRAME_LINK);
        const [popup] = await Promise.all([
            qp.context.waitForEvent('page'),
            // the view's own window.open, as the set-up saved it
            qp.page.evaluate((url) => { window.popup = quorPageSetup.originalWindowOpen.call(window, url, 'p'); },
                h.a.url('/popup.html')),
        ]);
        await popup.waitForLoadState();
        await popup.evaluate((type) => opener.postMessage({ type, url: 'https://other.org/popup' }, '*'), FRAME_LINK);
        await qp.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
        await qp.flush();
        assert.deepEqual(opens(qp), []);
        assert.equal(await qp.page.evaluate(() => isDescendantFrame(window.frames[0])), true);
        assert.equal(await qp.page.evaluate(() => isDescendantFrame(window.popup)), false);
        await qp.close();
    });

    test('page_events running in a subframe hands external links to the top page', async () => {
        const { qp, frame } = await openFramed('<p>frame</p>');
        await frame.addScriptTag({ content: scriptSource('page_events') });
        await frame.evaluate(() => handleExternalLink('https://other.org/from-frame'));
        await qp.waitFor(() => opens(qp).length === 1);
        assert.deepEqual(opens(qp), ['https://other.org/from-frame']);
        assert.equal(qp.invokes[0].frame, h.a.url('/top.html'));
        await qp.close();
    });

    test('a nested frame two levels down may use the bridge', async () => {
        h.b.serve('/leaf.html', html('<a id="ext" href="https://other.org/leaf">leaf</a>'));
        const { qp } = await openFramed(`<iframe src="${h.b.url('/leaf.html')}"></iframe>`);
        await qp.page.frameLocator('iframe').frameLocator('iframe').locator('#ext').click();
        await qp.waitFor(() => opens(qp).length === 1);
        assert.deepEqual(opens(qp), ['https://other.org/leaf']);
        await qp.close();
    });
});

describe('links sent before the set-up', () => {
    // The frame posts while the top page is still parsing: a script of the top page is held back
    // by the server until the frame has posted, so DOMContentLoaded comes after the messages.
    async function openQueued({ count = 1, afterPosting = '' } = {}) {
        let posted;
        const framePosted = new Promise((resolve) => { posted = resolve; });
        h.a.serve('/posted', (request, response) => { posted(); response.end(''); });
        h.a.serve('/slow.js', (request, response) => {
            framePosted.then(() => {
                response.writeHead(200, { 'content-type': 'text/javascript' });
                response.end('window.slowLoaded = true;');
            });
        });
        h.b.serve('/poster.html', html(`<script>
            for (let i = 0; i < ${count}; i += 1) {
                parent.postMessage({ type: '${FRAME_LINK}', url: 'https://other.org/q' + i }, '*');
            }
            setTimeout(() => fetch('${h.a.url('/posted')}', { mode: 'no-cors' }), 50);
        </script>`));
        h.a.serve('/queue.html', html(`<iframe src="${h.b.url('/poster.html')}"></iframe>
            <script src="/slow.js"></script><script>
                window.queuedAtParse = pendingFrameLinks.length;
                ${afterPosting}
            </script>`));
        const qp = await h.open(h.a.url('/queue.html'));
        await qp.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
        await qp.flush();
        return qp;
    }

    test('are opened once the set-up has run', async () => {
        const qp = await openQueued();
        assert.equal(await qp.page.evaluate(() => window.queuedAtParse), 1);
        assert.deepEqual(opens(qp), ['https://other.org/q0']);
        assert.equal(await qp.page.evaluate(() => pendingFrameLinks.length), 0);
        await qp.close();
    });

    test('are dropped when their frame has gone meanwhile', async () => {
        const qp = await openQueued({ afterPosting: "document.querySelector('iframe').remove();" });
        assert.deepEqual(opens(qp), []);
        await qp.close();
    });

    test('are forgotten when the page is left first', async () => {
        const qp = await openQueued({ afterPosting: "window.dispatchEvent(new Event('pagehide'));" });
        assert.deepEqual(opens(qp), []);
        await qp.close();
    });

    test('keep the newest 100 when more arrive', async () => {
        const qp = await openQueued({ count: 105 });
        assert.equal(await qp.page.evaluate(() => window.queuedAtParse), 100);
        const opened = opens(qp);
        assert.equal(opened.length, 100);
        assert.deepEqual([opened[0], opened[99]], ['https://other.org/q5', 'https://other.org/q104']);
        await qp.close();
    });

    test('wait in the queue when the page API is missing', async () => {
        h.a.serve('/no-api.html', html('<p>no api</p>'));
        const qp = await h.open(h.a.url('/no-api.html'), { shell: false });
        await qp.page.evaluate(() => new Promise((resolve) => {
            const frame = document.createElement('iframe');
            frame.srcdoc = '<p>frame</p>';
            frame.onload = () => {
                frame.contentWindow.eval("parent.postMessage({ type: 'quor:frame-external-link', url: 'https://other.org/x' }, '*')");
                setTimeout(resolve, 50);
            };
            document.body.appendChild(frame);
        }));
        assert.equal(await qp.page.evaluate(() => pendingFrameLinks.length), 1);
        assert.ok(qp.errors.some((e) => /quorShell|currentWindow/.test(e)), 'the set-up stopped at its first step');
        await qp.close();
    });
});
