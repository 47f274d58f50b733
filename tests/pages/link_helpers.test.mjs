import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

async function openBlank(options = {}) {
    h.a.serve('/blank.html', html('<p>blank</p>'));
    return h.open(h.a.url('/blank.html'), { scripts: ['link_helpers'], ...options });
}

describe('link helpers', () => {
    test('root domains follow the listed two-label suffixes only', async () => {
        const qp = await openBlank();
        const cases = [
            ['a.b.example.co.uk', 'example.co.uk'],
            ['co.uk', 'co.uk'],
            ['x.y.z', 'y.z'],
            ['x.y.z.', 'y.z'],
            ['localhost', 'localhost'],
            ['LOCALHOST.', 'localhost.'],
            ['', ''],
            [undefined, ''],
            ['Shop.Example.COM', 'example.com'],
            ['user.github.io', 'user.github.io'],
            ['a.b.example.co.nz', 'co.nz'],
            ['10.1.2.3', '2.3'],
        ];
        const actual = await qp.page.evaluate((hosts) => hosts.map((host) => window[Symbol.for('quor.internals')].getRootDomain(host)),
            cases.map(([host]) => host));
        assert.deepEqual(actual, cases.map(([, root]) => root));
        assert.equal(await qp.page.evaluate(() => window[Symbol.for('quor.internals')].MULTI_PART_PUBLIC_SUFFIXES.length), 20);
        await qp.close();
    });

    test('the matcher decides internal addresses by pattern or by host and root domain', async () => {
        const qp = await openBlank();
        const cases = [
            // [pattern, url, base, internal]
            ['', 'https://mail.example.com/x', 'https://www.example.com/', true],
            ['', 'https://10.1.2.3/', 'http://172.16.2.3/', true],
            ['', 'https://alice.co.uk/', 'https://bob.co.uk/', false],
            ['', 'https://alice.co.nz/', 'https://bob.co.nz/', true],
            ['', 'https://other.org/', 'https://example.com/', false],
            ['', 'mailto:a@example.com', 'https://example.com/', false],
            ['', 'mailto:a@example.com', 'mailto:b@example.com', true],
            ['', '/relative', 'https://example.com/', false],
            ['', 'https://example.com/', 'not a url', false],
            ['^https://example\\.com/app', 'https://example.com/other', 'https://example.com/app', false],
            ['^https://example\\.com/app', 'https://example.com/app/inbox', 'https://unrelated.org/', true],
            ['keep=in', 'https://elsewhere.org/?keep=in', 'https://example.com/', true],
            ['EXAMPLE', 'https://example.com/', 'https://example.com/', false],
        ];
        const actual = await qp.page.evaluate((rows) => rows.map(([pattern, url, base]) =>
            window[Symbol.for('quor.internals')].createInternalUrlMatcher(pattern)(url, base)), cases);
        assert.deepEqual(actual, cases.map((row) => row[3]));
        await qp.close();
    });

    test('a pattern that does not compile logs once per matcher and the host rule decides', async () => {
        const qp = await openBlank();
        const result = await qp.page.evaluate(() => {
            const first = window[Symbol.for('quor.internals')].createInternalUrlMatcher('(');
            const second = window[Symbol.for('quor.internals')].createInternalUrlMatcher('(');
            return [first('https://a.example.com/', 'https://b.example.com/'),
                second('https://other.org/', 'https://example.com/')];
        });
        assert.deepEqual(result, [true, false]);
        const lines = qp.console.filter((l) => l.text.startsWith('[Quor] Invalid internal_url_regex pattern:'));
        assert.equal(lines.length, 2);
        assert.ok(lines.every((l) => l.type === 'error' && /SyntaxError/.test(l.text)));
        await qp.close();
    });

    test('empty pop-up addresses become about:blank and others come back unchanged', async () => {
        const qp = await openBlank();
        const actual = await qp.page.evaluate(() => [undefined, '', '   ', null, ' https://x.org/ ', 0]
            .map((value) => window[Symbol.for('quor.internals')].normalizePopupUrl(value)));
        assert.deepEqual(actual, ['about:blank', 'about:blank', 'about:blank', null, ' https://x.org/ ', 0]);
        await qp.close();
    });
});

describe('mailto: and tel: link clicks', () => {
    // Each link is clicked for real; the page's listener records what handleProtocolLinkClick
    // opened, and whether the default action was left to the view.
    const page = html(`
        <a id="mail" href="mailto:someone@example.org">mail</a>
        <a id="mail-blank" href="MAILTO:someone@example.org" target="_blank">mail blank</a>
        <a id="handled" href="mailto:claimed@example.org">claimed by the page</a>
        <a id="tel-top" href="tel:+123" target="_top">tel top</a>
        <a id="tel-download" href="tel:+123" download>tel download</a>
        <a id="web" href="https://other.org/">web</a>
        <span id="plain">plain</span>`, `<script>
            window.opened = [];
            window.leftToView = [];
            document.addEventListener('click', (event) => {
                if (event.target.id === 'handled') event.preventDefault();
            });
            window.addEventListener('click', (event) => {
                window[Symbol.for('quor.internals')].handleProtocolLinkClick(event, (url) => opened.push(url));
            });
            window.addEventListener('click', (event) => {
                leftToView.push(event.defaultPrevented ? 'prevented' : 'default');
                event.preventDefault();
            });
        </script>`);

    const cases = [
        { name: 'a mailto: link opens outside', id: 'mail', opened: ['mailto:someone@example.org'] },
        { name: 'a _blank link with an upper-case scheme opens outside', id: 'mail-blank', opened: ['mailto:someone@example.org'] },
        { name: 'a link the page prevented is left alone', id: 'handled', opened: [] },
        { name: 'a tel: link aimed at _top is left to the view', id: 'tel-top', opened: [], left: 'default' },
        { name: 'a tel: link with a download attribute is left to the view', id: 'tel-download', opened: [], left: 'default' },
        { name: 'a web link is none of its business', id: 'web', opened: [], left: 'default' },
        { name: 'a click outside links does nothing', id: 'plain', opened: [], left: 'default' },
    ];
    for (const c of cases) {
        test(c.name, async () => {
            h.a.serve('/protocol.html', page);
            const qp = await h.open(h.a.url('/protocol.html'), { scripts: ['link_helpers'] });
            await qp.page.click(`#${c.id}`);
            assert.deepEqual(await qp.page.evaluate(() => window.opened), c.opened);
            if (c.left) assert.deepEqual(await qp.page.evaluate(() => window.leftToView), [c.left]);
            assert.deepEqual(qp.console.filter((l) => l.type === 'error'), []);
            await qp.close();
        });
    }

    test('with force_internal_navigation a mailto: link keeps its default action', async () => {
        h.a.serve('/protocol.html', page);
        const qp = await h.open(h.a.url('/protocol.html'), {
            scripts: ['link_helpers'], config: { force_internal_navigation: true },
        });
        await qp.page.click('#mail');
        assert.deepEqual(await qp.page.evaluate(() => [window.opened, window.leftToView]), [[], ['default']]);
        await qp.close();
    });

    test('a mailto: link counted internal by the pattern keeps its default action', async () => {
        h.a.serve('/protocol.html', page);
        const qp = await h.open(h.a.url('/protocol.html'), {
            scripts: ['link_helpers'], config: { internal_url_regex: '^mailto:' },
        });
        await qp.page.click('#mail');
        assert.deepEqual(await qp.page.evaluate(() => window.opened), []);
        await qp.close();
    });
});
