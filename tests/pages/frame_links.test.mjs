import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';
import { DOWNLOAD_MARK, enclosedPageScript, scriptSource } from './harness/scripts.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const FRAME_LINK = 'quor:frame-external-link';
const opens = (qp) => qp.invokes.filter((c) => c.name === 'plugin:shell|open').map((c) => c.args.path);

// A top page on origin A holding a frame of origin B, which holds the links and records what
// reaches its own handlers. The frame's button runs what fromFrameClick gives it.
async function openFramed(frameBody, options = {}) {
    serveFrame(frameBody);
    h.a.serve('/inner.html', html('<p>inner</p>'));
    h.a.serve('/top.html', html(`<iframe src="${h.b.url('/frame.html')}"></iframe>`));
    const qp = await h.open(h.a.url('/top.html'), options);
    return { qp, frame: qp.page.frames()[1], frameLocator: qp.page.frameLocator('iframe') };
}

function serveFrame(frameBody) {
    h.b.serve('/frame.html', html(`<button id="act">act</button>${frameBody}`, `<script>
        window.seen = [];
        document.addEventListener('click', (event) => {
            if (event.target.id === 'act') {
                window.actResult = window.onAct();
                return;
            }
            const anchor = event.target.closest('a');
            seen.push(anchor && anchor.id);
        });
    </script>`));
}

// The top page's own record of the messages it receives. Its listener comes after the page
// scripts' (same event, later listener), so a message it has seen has been routed by the bridge.
function recordMessages(qp) {
    return qp.page.evaluate(() => {
        window.receivedMessages = [];
        addEventListener('message', (event) => window.receivedMessages.push(event.data));
    });
}
// Until the top page has received the message of `url` (or that text itself).
const messageReceived = (qp, url) => qp.page.waitForFunction((text) =>
    window.receivedMessages.some((data) => data === text || data?.url === text), url);

// Runs `action(arg)` in the frame from a user's click on its button: the top page acts on a
// frame's messages only while the user has just clicked.
async function fromFrameClick({ frame, frameLocator }, action, arg) {
    await frame.evaluate(([source, value]) => {
        window.onAct = () => (0, eval)(`(${source})`)(value);
    }, [action.toString(), arg]);
    await frameLocator.locator('#act').click();
    return frame.evaluate(() => window.actResult);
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
        const framed = await openFramed('<p>frame</p>');
        const { qp } = framed;
        // One click each: a pop-up the frame opens uses up the user's click.
        const kinds = [];
        for (const [url, name] of [['https://other.org/pop', '_BLANK'], ['https://other.org/named', 'sidebar'],
            [h.a.url('/inner.html'), undefined], [undefined, undefined]]) {
            kinds.push(await fromFrameClick(framed, ([address, target]) => {
                const popup = window.open(address, target);
                if (popup) popup.close();
                return popup === null ? null : typeof popup;
            }, [url, name]));
        }
        assert.deepEqual(kinds, [null, 'object', 'object', 'object']);
        await qp.waitFor(() => opens(qp).length === 1);
        await qp.flush();
        assert.deepEqual(opens(qp), ['https://other.org/pop']);
        await qp.close();
    });

    test('with force_internal_navigation frames forward nothing and the top ignores messages', async () => {
        const framed = await openFramed('<a id="ext" href="https://other.org/away">away</a>',
            { config: { force_internal_navigation: true } });
        const { qp, frame, frameLocator } = framed;
        await fromFrameClick(framed, (type) => parent.postMessage({ type, url: 'https://other.org/direct' }, '*'), FRAME_LINK);
        await Promise.all([frame.waitForURL('https://other.org/away'), frameLocator.locator('#ext').click()]);
        await qp.flush();
        assert.deepEqual(qp.invokes, []);
        await qp.close();
    });
});

describe('top end', () => {
    test('messages from frames: only external http(s), mailto: and tel: addresses open', async () => {
        const framed = await openFramed('<p>frame</p>');
        const { qp } = framed;
        const urls = [
            'https://other.org/ok',
            h.a.url('/inner.html'),                 // internal: a frame never navigates the top
            'https://accounts.google.com/o',        // sign-in page
            'javascript:alert(1)',
            'ftp://other.org/file',
            '/relative',                            // logged and dropped
            'tel:+123',
        ];
        await recordMessages(qp);
        await fromFrameClick(framed, ({ type, list }) => {
            for (const url of list) parent.postMessage({ type, url }, '*');
            parent.postMessage({ type: 'other', url: 'https://other.org/wrong-type' }, '*');
            parent.postMessage({ type, url: 42 }, '*');
            parent.postMessage('https://other.org/plain-text', '*');
        }, { type: FRAME_LINK, list: urls });
        // Messages of one frame arrive in order: the last one posted comes last.
        await messageReceived(qp, 'https://other.org/plain-text');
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
        await recordMessages(qp);
        await qp.page.evaluate((type) => window.postMessage({ type, url: 'https://other.org/self' }, '*'), FRAME_LINK);
        const [popup] = await Promise.all([
            qp.context.waitForEvent('page'),
            // the view's own window.open, as the set-up saved it
            qp.page.evaluate((url) => { window.popup = window[Symbol.for('quor.internals')].pageSetup.originalWindowOpen.call(window, url, 'p'); },
                h.a.url('/popup.html')),
        ]);
        await popup.waitForLoadState();
        await popup.evaluate((type) => opener.postMessage({ type, url: 'https://other.org/popup' }, '*'), FRAME_LINK);
        await messageReceived(qp, 'https://other.org/self');
        await messageReceived(qp, 'https://other.org/popup');
        await qp.flush();
        assert.deepEqual(opens(qp), []);
        assert.equal(await qp.page.evaluate(() => window[Symbol.for('quor.internals')].isDescendantFrame(window.frames[0])), true);
        assert.equal(await qp.page.evaluate(() => window[Symbol.for('quor.internals')].isDescendantFrame(window.popup)), false);
        await qp.close();
    });

    test('page_events running in a subframe hands external links to the top page', async () => {
        const framed = await openFramed('<p>frame</p>');
        const { qp, frame } = framed;
        // The run's download mark comes before page_events, as the window builder declares it.
        const source = `const quorDownloadMark = "${DOWNLOAD_MARK}";\n${scriptSource('page_events')}`;
        await frame.addScriptTag({ content: enclosedPageScript(source) });
        await fromFrameClick(framed, () => window[Symbol.for('quor.internals')].handleExternalLink('https://other.org/from-frame'));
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

    test('a frame\'s messages count only right after a click, and open at most three a second', async () => {
        const framed = await openFramed(`<script>
            for (const n of [1, 2]) parent.postMessage({ type: '${FRAME_LINK}', url: 'https://ads.other.org/' + n }, '*');
        </script>`);
        const { qp } = framed;
        const warnings = () => qp.console.filter((l) => l.type === 'warning').map((l) => l.text);
        await qp.waitFor(() => warnings().length === 2);
        await fromFrameClick(framed, (type) => {
            for (let n = 1; n <= 5; n += 1) parent.postMessage({ type, url: 'https://other.org/' + n }, '*');
        }, FRAME_LINK);
        await qp.waitFor(() => warnings().length === 4);
        await qp.flush();
        assert.deepEqual(opens(qp), ['https://other.org/1', 'https://other.org/2', 'https://other.org/3']);
        assert.deepEqual(warnings(), [
            '[Quor] Ignored frame link without a user click: https://ads.other.org/1',
            '[Quor] Ignored frame link without a user click: https://ads.other.org/2',
            '[Quor] Ignored frame link over the rate limit: https://other.org/4',
            '[Quor] Ignored frame link over the rate limit: https://other.org/5',
        ]);
        await qp.close();
    });
});

describe('the frame the user is using', () => {
    test('alone may pass on links while the user acts: a frame beside it is ignored', async () => {
        serveFrame('<p>clicked</p>');
        h.b.serve('/beside.html', html(`<script>
            addEventListener('message', (event) => {
                if (event.data === 'post') parent.postMessage({ type: '${FRAME_LINK}', url: 'https://ads.other.org/beside' }, '*');
            });
        </script>`));
        h.a.serve('/two.html', html(`<iframe id="clicked" src="${h.b.url('/frame.html')}"></iframe><iframe src="${h.b.url('/beside.html')}"></iframe>`));
        const qp = await h.open(h.a.url('/two.html'));
        const framed = { frame: qp.page.frames()[1], frameLocator: qp.page.frameLocator('#clicked') };
        await fromFrameClick(framed, (type) => {
            parent.frames[1].postMessage('post', '*');
            parent.postMessage({ type, url: 'https://other.org/clicked' }, '*');
        }, FRAME_LINK);
        const warnings = () => qp.console.filter((l) => l.type === 'warning').map((l) => l.text);
        await qp.waitFor(() => warnings().length === 1);
        await qp.flush();
        assert.deepEqual(opens(qp), ['https://other.org/clicked']);
        assert.deepEqual(warnings(), ['[Quor] Ignored frame link from a frame the user is not using: https://ads.other.org/beside']);
        await qp.close();
    });
});

describe('links sent before the set-up', () => {
    // The frame posts while the top page is still parsing: a script of the top page is held back
    // by the server until the top page has received the frame's messages (its own listener comes
    // after the bridge's), so DOMContentLoaded comes after them.
    async function openQueued({ count = 1, afterPosting = '' } = {}) {
        let received;
        const messagesArrived = new Promise((resolve) => { received = resolve; });
        h.a.serve('/received', (request, response) => { received(); response.end(''); });
        h.a.serve('/slow.js', (request, response) => {
            messagesArrived.then(() => {
                response.writeHead(200, { 'content-type': 'text/javascript' });
                response.end('window.slowLoaded = true;');
            });
        });
        h.b.serve('/poster.html', html(`<button id="post">post</button><script>
            document.getElementById('post').onclick = () => {
                for (let i = 0; i < ${count}; i += 1) {
                    parent.postMessage({ type: '${FRAME_LINK}', url: 'https://other.org/q' + i }, '*');
                }
            };
        </script>`));
        h.a.serve('/queue.html', html(`<script>
                let receivedCount = 0;
                addEventListener('message', (event) => {
                    if (event.data?.type === '${FRAME_LINK}' && ++receivedCount === ${count}) fetch('/received');
                });
            </script><iframe src="${h.b.url('/poster.html')}"></iframe>
            <script src="/slow.js"></script><script>
                window.queuedAtParse = window[Symbol.for('quor.internals')].pendingFrameLinks.length;
                ${afterPosting}
            </script>`));
        const qp = await h.open(null);
        // The user clicks in the frame while the top page still waits for its script.
        const loaded = qp.page.goto(h.a.url('/queue.html'));
        await qp.page.frameLocator('iframe').locator('#post').click();
        // The set-up routes the queue at DOMContentLoaded, before the load the navigation waits for.
        await loaded;
        await qp.flush();
        return qp;
    }

    test('are opened once the set-up has run', async () => {
        const qp = await openQueued();
        assert.equal(await qp.page.evaluate(() => window.queuedAtParse), 1);
        assert.deepEqual(opens(qp), ['https://other.org/q0']);
        assert.equal(await qp.page.evaluate(() => window[Symbol.for('quor.internals')].pendingFrameLinks.length), 0);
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

    test('keep the newest 100 when more arrive, of which the first three open', async () => {
        const qp = await openQueued({ count: 105 });
        assert.equal(await qp.page.evaluate(() => window.queuedAtParse), 100);
        assert.deepEqual(opens(qp), ['https://other.org/q5', 'https://other.org/q6', 'https://other.org/q7']);
        await qp.close();
    });

    test('wait in the queue when the page API is missing', async () => {
        h.a.serve('/no-api.html', html('<p>no api</p>'));
        const qp = await h.open(h.a.url('/no-api.html'), { shell: false });
        await recordMessages(qp);
        await qp.page.evaluate(() => new Promise((resolve) => {
            const frame = document.createElement('iframe');
            frame.srcdoc = `<button id="post" onclick="parent.postMessage({ type: 'quor:frame-external-link',
                url: 'https://other.org/x' }, '*');">post</button>`;
            frame.onload = resolve;
            document.body.appendChild(frame);
        }));
        await qp.page.frameLocator('iframe').locator('#post').click();
        await messageReceived(qp, 'https://other.org/x');
        assert.equal(await qp.page.evaluate(() => window[Symbol.for('quor.internals')].pendingFrameLinks.length), 1);
        // WebKitGTK hands the page only "Script error." for an error thrown in a page script.
        const thrown = h.engine === 'webkitgtk' ? /^Script error\.$/ : /quorShell|currentWindow/;
        assert.ok(qp.errors.some((e) => thrown.test(e)), 'the set-up stopped at its first step');
        await qp.close();
    });
});
