import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const BASE = 'https://app.example.com/inbox';

describe('sign-in addresses', () => {
    test('host, path, provider and enterprise tests', async () => {
        h.a.serve('/blank.html', html(''));
        const qp = await h.open(h.a.url('/blank.html'), { scripts: ['link_helpers', 'auth'] });
        const cases = [
            // paths, lower-cased first
            ['https://app.example.com/login-tips', false],
            ['https://app.example.com/tenant/login', true],
            ['https://app.example.com/LOGIN', true],
            ['https://app.example.com/api/auth', true],
            ['https://app.example.com/authentication', false],
            ['https://app.example.com/oauth2/token', true],
            ['https://app.example.com/signin/', true],
            ['https://app.example.com/ServiceLogin?continue=x', true],
            // the query and the fragment are never looked at
            ['https://app.example.com/home?next=/login', false],
            ['https://app.example.com/#/login', false],
            // enterprise paths: prefixes, anywhere in the path
            ['https://app.example.com/settings/sso/providers', false],
            ['https://app.example.com/sso/start', true],
            ['https://app.example.com/sso/startup', true],
            ['https://app.example.com/saml2/acs', true],
            ['https://app.example.com/saml/consume', true],
            ['https://corp.example.com/adfs/ls', true],
            ['https://corp.example.com/adfs/ls/', true],
            ['https://corp.example.com/adfs/lsx', false],
            // the provider endpoint needs the social network's host
            ['https://www.facebook.com/dialog/share', true],
            ['https://facebook.com/v19.0/dialog/share', true],
            ['https://m.facebook.com/dialog/share', false],
            ['https://www.facebook.com/a/b/dialog', false],
            ['https://www.facebook.com/dialogs', false],
            ['https://app.example.com/v19.0/dialog/share', false],
            // enterprise hosts: the domain or a subdomain, a dot before it
            ['https://okta.com/app', true],
            ['https://acme.okta.com/app', true],
            ['https://notokta.com/app', false],
            ['https://acme.onelogin.com/', true],
            // the search company's accounts host under its endings
            ['https://accounts.google.com/o/x', true],
            ['https://accounts.google.de/x', true],
            ['https://accounts.google.com.au/x', true],
            ['https://accounts.google.co.jp/x', true],
            ['https://accounts.google.org/x', false],
            ['https://login.microsoftonline.com/common', true],
            ['https://APPLEID.apple.com/auth/authorize', true],
            // relative addresses resolve against the base
            ['/oauth/authorize', true],
            ['/settings', false],
            ['http://[bad', false],
        ];
        const actual = await qp.page.evaluate(({ rows, base }) =>
            rows.map(([url]) => window[Symbol.for('quor.internals')].matchesAuthUrl(url, base)), { rows: cases, base: BASE });
        const mismatches = cases.filter(([, expected], i) => actual[i] !== expected);
        assert.deepEqual(mismatches, []);
        const detected = qp.console.filter((l) => l.text.startsWith('[Quor] OAuth URL detected:'));
        assert.deepEqual(detected.map((l) => l.text),
            cases.filter(([, match]) => match).map(([url]) => `[Quor] OAuth URL detected: ${url}`));
        assert.ok(detected.every((l) => l.type === 'log'));
        await qp.close();
    });

    test('pop-up names count exactly and without parsing or logging', async () => {
        h.a.serve('/blank.html', html(''));
        const qp = await h.open(h.a.url('/blank.html'), { scripts: ['link_helpers', 'auth'] });
        const actual = await qp.page.evaluate(() => [
            window[Symbol.for('quor.internals')].isAuthPopup('https://other.org/page', 'login'),
            window[Symbol.for('quor.internals')].isAuthPopup('https://other.org/page', 'Login'),
            window[Symbol.for('quor.internals')].isAuthPopup('https://other.org/page', 'AppleAuthentication'),
            window[Symbol.for('quor.internals')].isAuthPopup('https://other.org/oauth', 'x'),
            window[Symbol.for('quor.internals')].isAuthLink('/login'),
            typeof window[Symbol.for('quor.internals')].matchesAuthUrl,
        ]);
        assert.deepEqual(actual, [true, false, true, true, true, 'function']);
        assert.deepEqual(qp.console.map((l) => l.text), [
            '[Quor] OAuth URL detected: https://other.org/oauth',
            '[Quor] OAuth URL detected: /login',
        ]);
        await qp.close();
    });
});

describe('opening a sign-in pop-up', () => {
    // The page's own window.open stands in for the native new-window handler: it records each
    // request and opens nothing (the handler refuses pop-ups while further windows are off).
    const page = html('<p>sign-in</p>', `<script>
        window.popupRequests = [];
        window.popupAnswer = null;
        window.recordingOpen = (url, name, specs) => { popupRequests.push([url, name, specs]); return popupAnswer; };
    </script>`);
    const platform = (value) => `Object.defineProperty(navigator, 'userAgentData', { value: { platform: ${JSON.stringify(value)} } });`;

    async function openOn(platformName) {
        h.a.serve('/signin.html', page);
        const qp = await h.open(h.a.url('/signin.html'));
        await qp.page.evaluate(platform(platformName));
        return qp;
    }

    test('on Windows a refused pop-up continues in the current window', async () => {
        const qp = await openOn('Windows');
        const returnedSelf = await qp.page.evaluate(() =>
            window[Symbol.for('quor.internals')].openAuthNavigation(recordingOpen, '/signin.html#idp', 'signin', 'width=10') === window);
        assert.equal(returnedSelf, true);
        assert.deepEqual(await qp.page.evaluate(() => [popupRequests, location.hash]),
            [[['/signin.html#idp', 'signin', 'width=10']], '#idp']);
        await qp.close();
    });

    test('on Windows an Apple pop-up is asked for twice before the in-place navigation', async () => {
        const qp = await openOn('Windows');
        await qp.page.evaluate(() => window[Symbol.for('quor.internals')].openAuthNavigation(recordingOpen, '#apple', 'AppleAuthentication', ''));
        assert.deepEqual(await qp.page.evaluate(() => [popupRequests.length, location.hash]), [2, '#apple']);
        await qp.close();
    });

    test('a pop-up the handler grants is returned to the page', async () => {
        const qp = await openOn('Windows');
        const result = await qp.page.evaluate(() => {
            window.popupAnswer = { granted: true };
            return window[Symbol.for('quor.internals')].openAuthNavigation(recordingOpen, 'https://accounts.google.com/o', 'x', '');
        });
        assert.deepEqual(result, { granted: true });
        assert.equal(new URL(qp.page.url()).hash, '');
        await qp.close();
    });

    test('on Linux a sign-in address navigates in place without asking for a pop-up', async () => {
        const qp = await openOn('Linux');
        await qp.page.evaluate(() => window[Symbol.for('quor.internals')].openAuthNavigation(recordingOpen, '#in-place', 'login', ''));
        assert.deepEqual(await qp.page.evaluate(() => [popupRequests, location.hash]), [[], '#in-place']);
        // about:blank is no place to sign in: it still asks for the pop-up (which the handler grants)
        const popup = await qp.page.evaluate(() => {
            window.popupAnswer = { blank: true };
            return window[Symbol.for('quor.internals')].openAuthNavigation(recordingOpen, ' About:Blank ', 'login', '');
        });
        assert.deepEqual(popup, { blank: true });
        await qp.close();
    });

    test('an Apple pop-up is asked for once on Linux before the in-place navigation', async () => {
        const qp = await openOn('Linux');
        await qp.page.evaluate(() => window[Symbol.for('quor.internals')].openAuthNavigation(recordingOpen, '#apple', 'AppleAuthentication', ''));
        assert.deepEqual(await qp.page.evaluate(() => [popupRequests.length, location.hash]), [1, '#apple']);
        // Apple's sign-in address makes it an Apple pop-up under any name.
        const popup = await qp.page.evaluate(() => {
            window.popupAnswer = { apple: true };
            return window[Symbol.for('quor.internals')].openAuthNavigation(recordingOpen, 'https://AppleID.apple.com/auth/authorize', 'x', '');
        });
        assert.deepEqual(popup, { apple: true });
        assert.equal(await qp.page.evaluate(() => popupRequests.length), 2);
        await qp.close();
    });
});
