import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';
import { REPO_ROOT } from './harness/scripts.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

// The few names the page scripts put on a frame's window for pages and native code, with the type
// of their values.
const SIGN_IN_TESTS = [['matchesAuthUrl', 'function'], ['isAuthLink', 'function'], ['isAuthPopup', 'function']];
const PUBLISHED = {
    all: SIGN_IN_TESTS,
    top: [...SIGN_IN_TESTS, ['__QUOR_INJECT_STYLE__', 'function'], ['__QUOR_FIND_SCRIPT__', 'boolean']],
};

// Every name a page script declares at its top level, read from the sources, with the names that
// real sites were seen to declare.
function declaredNames() {
    const dir = join(REPO_ROOT, 'src', 'inject');
    const files = [
        ...readdirSync(dir).filter((n) => n.endsWith('.js')).map((n) => join(dir, n)),
        ...readdirSync(join(dir, 'page_events')).map((n) => join(dir, 'page_events', n)),
    ];
    const names = new Set(['downloadFile', 'getTheme', 'MENU_CONFIG', 'providerEndpoint', 'quorPageSetup',
        ...PUBLISHED.top.map(([name]) => name)]);
    for (const file of files) {
        const source = readFileSync(file, 'utf8');
        for (const [, name] of source.matchAll(/^(?:async\s+)?(?:function\*?|const|let|var|class)\s+([A-Za-z_$][\w$]*)/gm)) {
            names.add(name);
        }
    }
    names.delete('getExtension');
    return [...names];
}

describe('the page scripts keep their names to themselves', () => {
    test('a site declaring the same names runs, and the scripts keep routing links and downloads', async () => {
        const names = declaredNames();
        h.a.serve('/site.html', html(`
            <div style="height: 24px"></div>
            <a id="external" href="https://other.org/page">external</a>
            <a id="archive" href="${h.b.url('/files/archive.zip')}">archive</a>
            <script>${names.map((name) => `const ${name} = 'site';`).join('\n')}
                window.notSite = ${JSON.stringify(names)}.filter((name) => eval(name) !== 'site');
            </script>
            <script>function getExtension() { return 'site'; } window.siteExtension = getExtension();</script>`));
        const qp = await h.open(h.a.url('/site.html'), { config: { enable_find: true } });
        assert.deepEqual(qp.errors, []);
        assert.deepEqual(await qp.page.evaluate(() => [window.notSite, window.siteExtension]), [[], 'site']);
        await qp.page.click('#external');
        await qp.page.click('#archive');
        await qp.waitFor(() => qp.invokes.length >= 2);
        assert.deepEqual(qp.invokes.map((c) => c.name), ['plugin:shell|open', 'download_file']);
        const visible = await qp.page.evaluate(() => ['quorShell', 'quorConfig', 'quorNativeDownloads', 'quorFind',
            'quorToast', 'Notification'].filter((name) => window[name] === undefined));
        assert.deepEqual(visible, []);
        await qp.close();
    });

    test('puts the sign-in tests on every frame and the style injection and find flag on the top one', async () => {
        h.b.serve('/frame.html', html('<p>frame</p>'));
        h.a.serve('/published.html', html(`<p id="text">text</p><iframe src="${h.b.url('/frame.html')}"></iframe>`));
        const qp = await h.open(h.a.url('/published.html'), { config: { enable_find: true } });
        // What each name is on the window, and whether a site's script may declare it again.
        const look = (names) => names.map(([name]) => {
            const property = Object.getOwnPropertyDescriptor(window, name);
            return [name, typeof property?.value, property?.configurable];
        });
        const expected = (names) => names.map(([name, type]) => [name, type, true]);
        assert.deepEqual(await qp.page.frames()[0].evaluate(look, PUBLISHED.top), expected(PUBLISHED.top));
        assert.deepEqual(await qp.page.frames()[1].evaluate(look, PUBLISHED.all), expected(PUBLISHED.all));
        assert.deepEqual(await qp.page.evaluate(() => {
            const style = window.__QUOR_INJECT_STYLE__('#text { color: rgb(1, 2, 3); }', 'published');
            return [window.isAuthLink('/oauth/authorize'), window.isAuthLink('/about'),
                window.isAuthPopup('https://other.org/', 'login'), style === document.getElementById('published'),
                getComputedStyle(document.getElementById('text')).color];
        }), [true, false, true, true, 'rgb(1, 2, 3)']);
        await qp.close();
    });
});
