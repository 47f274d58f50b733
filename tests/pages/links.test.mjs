import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const SIGN_IN = 'https://accounts.google.com/o/oauth2/auth';

// The page's own window-level listener records every click that reaches it and then keeps the
// view from following the link, so "left to the view" shows as a click seen unprevented.
function linksPage() {
    // The spacer keeps the links below the drag strip of the default window (no decorations).
    return html(`
        <div style="height: 24px"></div>
        <a id="auth-blank" href="${SIGN_IN}" target="_blank">sign in</a>
        <a id="internal-blank" href="/inner.html" target="_blank">internal blank</a>
        <a id="external-blank" href="https://other.org/x" target="_blank">external blank</a>
        <a id="internal-new" href="/inner.html" target="_new">internal new</a>
        <a id="external" href="https://other.org/page">external</a>
        <a id="internal" href="/inner.html">internal</a>
        <a id="external-picture" href="https://cdn.other.org/photo.png">picture</a>
        <a id="external-pdf-blank" href="https://other.org/report.pdf" target="_blank">pdf blank</a>
        <a id="external-top" href="https://other.org/top" target="_top">top</a>
        <a id="fragment" href="#top" target="_blank">fragment</a>
        <a id="javascript" href=" JavaScript:void(0)" target="_blank">js</a>
        <a id="no-href">no href</a>
        <a id="empty-href" href="">empty</a>
        <a id="cross-origin-file" href="${h.b.url('/files/report.pdf')}">file</a>
        <a id="blob-download" href="data:text/plain,hi" download="hi.txt">data</a>
    `, `<script>
        window.seen = [];
        window.addEventListener('click', (event) => {
            const anchor = event.target.closest('a');
            seen.push([anchor && anchor.id, event.defaultPrevented ? 'prevented' : 'default']);
            event.preventDefault();
        });
    </script>`);
}

async function openLinks(config = {}) {
    h.a.serve('/links.html', linksPage());
    h.a.serve('/inner.html', html('<p>inner</p>'));
    return h.open(h.a.url('/links.html'), { config });
}

async function clickAndObserve(qp, id) {
    const before = qp.page.url();
    await qp.page.click(`#${id}`);
    await qp.flush();
    const observed = { invokes: qp.invokes.map((c) => [c.name, c.args]) };
    if (qp.page.url() === before) {
        Object.assign(observed, await qp.page.evaluate((linkId) => ({
            seen: window.seen, target: document.getElementById(linkId).getAttribute('target'),
        }), id));
    }
    observed.url = qp.page.url();
    return observed;
}

const open = (url) => [['plugin:shell|open', { path: url }]];

describe('link clicks', () => {
    // [options, link id, expected observation] where expected holds:
    //   shell: the address opened with the system's handler (the page never saw the click)
    //   view: the address the view navigated to
    //   left: the click reached the page's handlers unprevented
    //   prevented: the page's handlers saw the click already prevented, and the shell opened it
    //   native: the view's own download road took it (the page never saw the click)
    const cases = [
        [{}, 'auth-blank', { view: SIGN_IN }],
        [{}, 'internal-blank', { left: true, target: '_self' }],
        [{}, 'external-blank', { shell: 'https://other.org/x' }],
        [{}, 'internal-new', { prevented: '/inner.html' }],
        [{}, 'external', { shell: 'https://other.org/page' }],
        [{}, 'internal', { left: true }],
        [{}, 'external-picture', { left: true }],
        [{}, 'external-pdf-blank', { shell: 'https://other.org/report.pdf' }],
        [{}, 'external-top', { left: true }],
        [{}, 'fragment', { left: true }],
        [{}, 'javascript', { left: true }],
        [{}, 'no-href', { left: true }],
        [{}, 'empty-href', { left: true }],
        [{}, 'blob-download', { native: true }],
        [{ force_internal_navigation: true }, 'auth-blank', { view: SIGN_IN }],
        [{ force_internal_navigation: true }, 'internal-blank', { view: '/inner.html' }],
        [{ force_internal_navigation: true }, 'external-blank', { view: 'https://other.org/x' }],
        [{ force_internal_navigation: true }, 'internal-new', { view: '/inner.html' }],
        [{ force_internal_navigation: true }, 'external', { left: true }],
        [{ new_window: true }, 'internal-blank', { left: true, target: '_blank' }],
        [{ new_window: true }, 'external-blank', { shell: 'https://other.org/x' }],
        [{ new_window: true }, 'internal-new', { prevented: '/inner.html' }],
        [{ new_window: true }, 'external', { shell: 'https://other.org/page' }],
    ];
    // Links the view does not leave are clicked one after the other on one page per option set;
    // each navigation case gets a page of its own.
    const optionSets = [...new Set(cases.map(([config]) => JSON.stringify(config)))];
    for (const optionSet of optionSets) {
        const config = JSON.parse(optionSet);
        const options = Object.keys(config).join(', ') || 'neither option';
        const rows = cases.filter(([c]) => JSON.stringify(c) === optionSet);
        test(`links staying on the page with ${options}`, async () => {
            const qp = await openLinks(config);
            for (const [, id, expected] of rows.filter(([, , e]) => !e.view)) {
                qp.invokes.length = 0;
                await qp.page.evaluate(() => { window.seen = []; });
                const observed = await clickAndObserve(qp, id);
                const message = `${id} with ${options}`;
                assert.equal(observed.url, h.a.url('/links.html'), message);
                if (expected.shell) {
                    assert.deepEqual(observed.invokes, open(expected.shell), message);
                    assert.deepEqual(observed.seen, [], message);
                } else if (expected.native) {
                    // The hidden link that carries the download may pass the page's handlers.
                    assert.deepEqual(observed.invokes, [], message);
                    assert.deepEqual(observed.seen.filter(([seenId]) => seenId === id), [], message);
                } else if (expected.prevented) {
                    assert.deepEqual(observed.invokes, open(new URL(expected.prevented, h.a.origin).href), message);
                    assert.deepEqual(observed.seen, [[id, 'prevented']], message);
                } else {
                    assert.deepEqual(observed.invokes, [], message);
                    assert.deepEqual(observed.seen, [[id, 'default']], message);
                }
                if (expected.target) assert.equal(observed.target, expected.target, message);
            }
            await qp.close();
        });
        for (const [, id, expected] of rows.filter(([, , e]) => e.view)) {
            test(`${id} with ${options} navigates the view`, async () => {
                const qp = await openLinks(config);
                await Promise.all([qp.page.waitForURL(new URL(expected.view, h.a.origin).href), qp.page.click(`#${id}`)]);
                await qp.flush();
                assert.deepEqual(qp.invokes, []);
                await qp.close();
            });
        }
    }

    test('a sign-in link is logged and, with new_window, asks for a pop-up with fixed features', async () => {
        h.a.serve('/auth-popup.html', html(`<div style="height: 24px"></div><a id="auth" href="${SIGN_IN}">sign in</a>`, `<script>
            window.requests = [];
            window.open = (...args) => { requests.push(args); return {}; };
            Object.defineProperty(navigator, 'userAgentData', { value: { platform: 'Windows' } });
        </script>`));
        const qp = await h.open(h.a.url('/auth-popup.html'), { config: { new_window: true } });
        await qp.page.click('#auth');
        assert.deepEqual(await qp.page.evaluate(() => window.requests),
            [[SIGN_IN, '_blank', 'width=1200,height=800,scrollbars=yes,resizable=yes']]);
        assert.ok(qp.console.some((l) => l.text === `[Quor] Handling OAuth navigation in-app: ${SIGN_IN}`));
        await qp.close();
    });

    test('a link to a file on another origin goes to download_file with its name', async () => {
        const qp = await openLinks();
        await qp.page.click('#cross-origin-file');
        await qp.waitFor(() => qp.invokes.length === 1);
        assert.equal(qp.invokes[0].name, 'download_file');
        assert.deepEqual(qp.invokes[0].args.params, {
            url: h.b.url('/files/report.pdf'),
            filename: 'report.pdf',
            language: 'en-US',
            user_agent: await qp.page.evaluate(() => navigator.userAgent),
            page_url: h.a.url('/links.html'),
        });
        await qp.close();
    });

    test('a failed shell open is logged with the address and the error', async () => {
        const qp = await h.open(null, { answers: { 'plugin:shell|open': 'refuse' } });
        h.a.serve('/links.html', linksPage());
        await qp.page.goto(h.a.url('/links.html'));
        await qp.page.click('#external');
        const line = await qp.waitFor(() => qp.console.find((l) => l.text.startsWith('Failed to open URL with shell:')));
        assert.equal(line.type, 'error');
        assert.equal(line.text, 'Failed to open URL with shell: https://other.org/page Command plugin:shell|open not allowed by ACL');
        assert.equal(qp.page.url(), h.a.url('/links.html'));
        await qp.close();
    });

    test('a data: address handed to handleExternalLink is refused with a warning', async () => {
        const qp = await openLinks();
        await qp.page.evaluate(() => window[Symbol.for('quor.internals')].handleExternalLink('data:text/html,hi'));
        await qp.flush();
        assert.deepEqual(qp.invokes, []);
        assert.ok(qp.console.some((l) => l.type === 'warning' && l.text === 'Cannot open special URL with shell: data:text/html,hi'));
        await qp.close();
    });
});

describe('window.open', () => {
    // The page's own window.open (saved by the set-up) stands in for the view's: it records each
    // request and returns a marker object.
    const page = html('<p>open</p>', `<script>
        window.requests = [];
        window.open = (...args) => { requests.push(args); return { popup: args[0] }; };
    </script>`);

    async function openPage(config = {}, path = '/open.html?x=1') {
        h.a.serve('/open.html', page);
        return h.open(h.a.url(path), { config });
    }

    // [options, the call, what the page receives, requests to the saved window.open, shell opens]
    const cases = [
        [{}, 'window.open()', { popup: 'about:blank' }, [['about:blank', undefined, undefined]], []],
        [{}, 'window.open("  ", "w")', { popup: 'about:blank' }, [['about:blank', 'w', undefined]], []],
        [{}, 'window.open("about:blank#frag")', { popup: 'about:blank#frag' }, [['about:blank#frag', undefined, undefined]], []],
        [{}, 'window.open(" javascript:void(0)")', { popup: ' javascript:void(0)' }, [[' javascript:void(0)', undefined, undefined]], []],
        [{}, 'window.open("https://other.org/")', null, [], ['https://other.org/']],
        [{ new_window: true }, 'window.open("https://other.org/")', null, [], ['https://other.org/']],
        [{ force_internal_navigation: true }, 'window.open("https://other.org/", "n", "w=1")', { popup: 'https://other.org/' }, [['https://other.org/', 'n', 'w=1']], []],
        [{ new_window: true }, 'window.open("?tab=2")', { popup: 'ORIGIN/open.html?tab=2' }, [['ORIGIN/open.html?tab=2', undefined, undefined]], []],
    ];
    const fill = (value) => (typeof value === 'string' ? value.replace('ORIGIN', h.a.origin)
        : Array.isArray(value) ? value.map(fill)
            : value && typeof value === 'object'
                ? Object.fromEntries(Object.entries(value).map(([k, v]) => [k, fill(v)])) : value);
    for (const optionSet of [...new Set(cases.map(([config]) => JSON.stringify(config)))]) {
        const config = JSON.parse(optionSet);
        test(`calls with ${Object.keys(config).join(', ') || 'neither option'}`, async () => {
            const qp = await openPage(config);
            for (const [, call, received, requests, opened] of cases.filter(([c]) => JSON.stringify(c) === optionSet)) {
                qp.invokes.length = 0;
                await qp.page.evaluate(() => { window.requests = []; });
                assert.deepEqual(await qp.page.evaluate(call), fill(received), call);
                assert.deepEqual(await qp.page.evaluate(() => window.requests), fill(requests), call);
                await qp.flush();
                assert.deepEqual(qp.invokes.map((c) => [c.name, c.args]), opened.flatMap(open), call);
            }
            await qp.close();
        });
    }

    test('an internal address opens in place without further windows and returns the main window', async () => {
        const qp = await openPage();
        const [returnedSelf] = await Promise.all([
            qp.page.evaluate(() => window.open('?tab=2') === window),
            qp.page.waitForURL(h.a.url('/open.html?tab=2')),
        ]);
        assert.equal(returnedSelf, true);
        await qp.close();
    });

    test('a bare fragment changes the fragment in place and returns the main window', async () => {
        const qp = await openPage();
        assert.deepEqual(await qp.page.evaluate(() => [window.open('#section') === window, location.href, window.requests]),
            [true, h.a.url('/open.html?x=1#section'), []]);
        await qp.close();
    });

    test('a sign-in pop-up goes through openAuthNavigation with the address resolved', async () => {
        const qp = await openPage();
        await qp.page.evaluate(() => Object.defineProperty(navigator, 'userAgentData', { value: { platform: 'Windows' } }));
        assert.deepEqual(await qp.page.evaluate(() => window.open('next?x', 'login', 'w=1')),
            { popup: h.a.url('/next?x') });
        await qp.close();
    });
});

describe('forms and named targets aimed at a new window', () => {
    // Without further windows the view's new window never opens: each goes where a link to its
    // address goes, the submission itself (a POST with its body) when it stays in the view.
    function formsPage() {
        return html(`
            <div style="height: 24px"></div>
            <form id="post-blank" method="post" action="/posted" target="_blank"><input name="draft" value="hi"><button id="post-blank-go">post</button></form>
            <form id="post-named" method="post" action="/posted" target="compose"><input name="draft" value="hi"></form>
            <form id="get-external" action="https://other.org/search" target="_blank"><input name="q" value="x y"><button id="get-external-go">search</button></form>
            <a id="named-internal" href="/inner.html" target="help">help</a>
            <a id="named-external" href="https://other.org/help" target="help">external help</a>
            <iframe name="pane" src="about:blank"></iframe>
            <a id="named-frame" href="/inner.html" target="pane">in the pane</a>
        `);
    }
    async function openForms(config = {}) {
        const posted = [];
        h.a.serve('/forms.html', formsPage());
        h.a.serve('/inner.html', html('<p>inner</p>'));
        h.a.serve('/posted', (request, response) => {
            let body = '';
            request.on('data', (chunk) => { body += chunk; });
            request.on('end', () => {
                posted.push({ method: request.method, body });
                response.writeHead(200, { 'content-type': 'text/html' });
                response.end('<p>posted</p>');
            });
        });
        const qp = await h.open(h.a.url('/forms.html'), { config });
        return { qp, posted };
    }

    const inView = [
        ['a POST form with target _blank', (qp) => qp.page.click('#post-blank-go'), '/posted'],
        ['a POST form sent by script into a window it never opened',
            (qp) => qp.page.evaluate(() => document.getElementById('post-named').submit()), '/posted'],
        ['an internal link to a named window', (qp) => qp.page.click('#named-internal'), '/inner.html'],
    ];
    for (const [name, act, path] of inView) {
        test(`${name} stays in the view with its request`, async () => {
            const { qp, posted } = await openForms();
            await Promise.all([qp.page.waitForURL(h.a.url(path)), act(qp)]);
            await qp.flush();
            assert.deepEqual(qp.invokes, []);
            if (path === '/posted') assert.deepEqual(posted, [{ method: 'POST', body: 'draft=hi' }]);
            await qp.close();
        });
    }

    test('another site\'s GET form and named link go to the system handler; a named frame is left to the view', async () => {
        const { qp } = await openForms();
        await qp.page.click('#get-external-go');
        await qp.page.click('#named-external');
        await qp.flush();
        assert.deepEqual(qp.invokes.map((c) => [c.name, c.args]),
            [...open('https://other.org/search?q=x+y'), ...open('https://other.org/help')]);
        assert.equal(qp.page.url(), h.a.url('/forms.html'));
        await Promise.all([
            qp.page.waitForFunction(() => window.frames[0].location.pathname === '/inner.html'),
            qp.page.click('#named-frame'),
        ]);
        assert.equal(qp.page.url(), h.a.url('/forms.html'));
        await qp.close();
    });
});
