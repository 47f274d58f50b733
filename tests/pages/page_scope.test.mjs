import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';
import { REPO_ROOT } from './harness/scripts.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

// Every name a page script declares at its top level, read from the sources, with the names that
// real sites were seen to declare.
function declaredNames() {
    const dir = join(REPO_ROOT, 'src', 'inject');
    const files = [
        ...readdirSync(dir).filter((n) => n.endsWith('.js')).map((n) => join(dir, n)),
        ...readdirSync(join(dir, 'page_events')).map((n) => join(dir, 'page_events', n)),
    ];
    const names = new Set(['downloadFile', 'getTheme', 'MENU_CONFIG', 'providerEndpoint', 'quorPageSetup']);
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
});
