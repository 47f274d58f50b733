import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

const MAC_USER_AGENT = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko)';

// Each "needle" that must not be found sits in one kind of skipped or hidden place.
const RULES_PAGE = html(`
  <p id="plain">needle <span>aaaa</span></p>
  <p style="display:none" id="css-hidden">needle</p>
  <p>ne<b>edle</b> split across elements</p>
  <textarea>needle</textarea><select><option>needle</option></select>
  <script>/* needle */</script><style>/* needle */</style><noscript>needle</noscript>
  <div contenteditable="true"><p>needle in an editor</p></div>
  <div hidden><p>needle</p></div>
  <div aria-hidden="true"><p>needle</p></div>
`);

const wordsPage = (count) => html(`<div>${Array.from({ length: count }, (_, i) => `<p>word ${i}</p>`).join('')}</div>`);

let h;
before(async () => {
    h = await startHarness();
    h.a.serve('/rules.html', RULES_PAGE);
    for (const target of ['document', 'window']) {
        h.a.serve(`/own-find-${target}.html`, html('<p>needle</p>', `<script>${target}.addEventListener("keydown", (e) => {
            if (e.ctrlKey && e.key === "f") { e.preventDefault(); window.ownFind = true; } });</script>`));
    }
    for (const count of [999, 1000, 1500]) h.a.serve(`/words-${count}.html`, wordsPage(count));
    h.a.serve('/marks.html', html('<p id="marked">xa x <b>bx</b> tail x</p><p id="other">no match</p>'));
    h.a.serve('/csp.html', { body: html('<p>needle</p>'), headers: { 'content-security-policy': "style-src 'self'" } });
});
after(async () => { await h?.close(); });

const openFind = (path, options = {}) =>
    h.open(h.a.url(path), { scripts: ['inject_style', 'find'], config: { enable_find: true }, ...options });
const findState = (qp) => qp.page.evaluate(() => window.quorFind.getState());
const counterText = (qp) => qp.page.evaluate(() =>
    [document.querySelector('[data-quor-find-counter]').textContent,
        document.querySelector('[data-quor-find-status]').textContent]);

describe('find in page', () => {
    test('maps the find keys to actions, none on a Mac', async () => {
        const keys = [
            [{ ctrlKey: true, key: 'f' }, 'open'],
            [{ ctrlKey: true, key: 'F' }, 'open'],
            [{ ctrlKey: true, shiftKey: true, key: 'F' }, ''],
            [{ ctrlKey: true, key: 'g' }, 'next'],
            [{ ctrlKey: true, shiftKey: true, key: 'G' }, 'previous'],
            [{ ctrlKey: true, altKey: true, key: 'f' }, ''],
            [{ ctrlKey: true, metaKey: true, key: 'f' }, ''],
            [{ key: 'f' }, ''],
            [{ ctrlKey: true, key: 'h' }, ''],
        ];
        const actions = async (qp) => qp.page.evaluate((list) =>
            list.map(([init]) => window.quorFind.getFindShortcutAction(new KeyboardEvent('keydown', init))), keys);
        const qp = await openFind('/rules.html');
        assert.deepEqual(await actions(qp), keys.map(([, action]) => action));
        await qp.setUserAgent(MAC_USER_AGENT);
        await qp.page.reload();
        assert.deepEqual(await actions(qp), keys.map(() => ''));
        await qp.page.keyboard.press('Control+f');
        assert.equal((await findState(qp)).isOpen, false);
        assert.equal((await qp.page.evaluate(() => window.quorFind.search('needle'))).matchCount, 2);
        await qp.close();
    });

    test('Ctrl+F opens the panel with its field focused, unless the page takes the key', async () => {
        const qp = await openFind('/rules.html');
        await qp.page.keyboard.press('Control+f');
        await qp.page.waitForFunction(() => document.activeElement?.closest('#quor-find-panel'));
        const panel = await qp.page.evaluate(() => {
            const root = document.getElementById('quor-find-panel');
            return {
                visible: root.getAttribute('data-visible'),
                role: root.getAttribute('role'),
                label: root.getAttribute('aria-label'),
                parts: [...root.children].map((el) => el.title || el.placeholder || el.textContent),
                display: getComputedStyle(root).display,
                style: !!document.getElementById('quor-find-style'),
            };
        });
        assert.deepEqual(panel, {
            visible: 'true', role: 'search', label: 'Find in page',
            parts: ['Find', '0/0', 'Find Previous', 'Find Next', 'Close Find', ''], display: 'flex', style: true,
        });
        await qp.close();

        for (const target of ['document', 'window']) {
            const own = await openFind(`/own-find-${target}.html`);
            await own.page.keyboard.press('Control+f');
            assert.deepEqual(await own.page.evaluate(() => [window.ownFind, !!document.getElementById('quor-find-panel')]),
                [true, false], `a page that takes Ctrl+F on its ${target}`);
            await own.close();
        }
    });

    test('searches only visible page text, not skipped places, hidden elements or its own panel', async () => {
        const qp = await openFind('/rules.html');
        const found = await qp.page.evaluate(() => {
            const quorFind = window.quorFind;
            quorFind.open();
            const needle = quorFind.search('needle');
            const ranges = [...CSS.highlights.get('quor-find-match')].map((r) => r.startContainer.parentElement.id);
            return {
                needle: needle.matchCount, ranges,
                split: quorFind.search('needle split').matchCount,
                doubleA: quorFind.search('aa').matchCount,
                panelText: quorFind.search('0/0').matchCount,
                caseless: quorFind.search('NEEDLE').matchCount,
            };
        });
        assert.deepEqual(found, { needle: 2, ranges: ['plain', 'css-hidden'], split: 0, doubleA: 2, panelText: 0, caseless: 2 });
        assert.deepEqual(await counterText(qp), ['1/2', '']);
        await qp.page.evaluate(() => window.quorFind.search('absent'));
        assert.deepEqual(await counterText(qp), ['0/0', 'No results']);
        await qp.close();
    });

    test('stops at 1000 matches and steps around them with the keys', async () => {
        for (const [count, expected] of [[999, '1/999'], [1000, '1/1000+'], [1500, '1/1000+']]) {
            const qp = await openFind(`/words-${count}.html`);
            await qp.page.keyboard.press('Control+f');
            await qp.page.evaluate(() => window.quorFind.search('word'));
            assert.deepEqual(await counterText(qp), [expected, ''], `${count} words`);
            await qp.page.keyboard.press('Control+Shift+G');
            const last = expected.replace(/^1\//, `${Math.min(count, 1000)}/`);
            assert.deepEqual(await counterText(qp), [last, ''], `${count} words, previous from the first`);
            await qp.page.keyboard.press('Control+g');
            await qp.page.keyboard.press('Control+g');
            assert.equal((await findState(qp)).activeIndex, 1, `${count} words, next twice`);
            await qp.close();
        }
    });

    test('Enter before the typed search has run searches the text in the field first, then steps', async () => {
        // [text searched before, keys that change the field into "word", key, active index after]
        const cases = [
            ['', ['w', 'o', 'r', 'd'], 'Enter', 1],
            ['', ['w', 'o', 'r', 'd'], 'Shift+Enter', 999],
            ['word 1', ['Backspace', 'Backspace'], 'Enter', 1],
            ['word 1', ['Backspace', 'Backspace'], 'Shift+Enter', 999],
        ];
        for (const [searched, edit, key, activeIndex] of cases) {
            const label = `${key} after "${searched}"`;
            const qp = await openFind('/words-1500.html', { clock: Date.UTC(2024, 0, 1) });
            await qp.page.keyboard.press('Control+f');
            await qp.page.waitForFunction(() => document.activeElement?.type === 'search');
            if (searched) {
                await qp.page.keyboard.type(searched);
                await qp.tick(120);
            }
            for (const editKey of edit) await qp.page.keyboard.press(editKey);
            assert.equal((await findState(qp)).query, searched, `${label}: the debounced search has not run`);
            await qp.page.keyboard.press(key);
            assert.deepEqual(await findState(qp), {
                enabled: true, isOpen: true, query: 'word', matchCount: 1000, activeIndex, truncated: true,
            }, label);
            await qp.close();
        }
    });

    test('Escape closes, and reopening shows the query and searches it again', async () => {
        const qp = await openFind('/rules.html', { clock: Date.UTC(2024, 0, 1) });
        await qp.page.keyboard.press('Control+f');
        await qp.page.waitForFunction(() => document.activeElement?.type === 'search');
        await qp.page.keyboard.type('needle');
        await qp.tick(120);
        assert.equal((await findState(qp)).matchCount, 2);
        await qp.page.keyboard.press('Escape');
        // Highlighted ranges, whichever highlights stay registered.
        assert.deepEqual(await qp.page.evaluate(() => [window.quorFind.getState(),
            [...CSS.highlights.values()].reduce((sum, highlight) => sum + highlight.size, 0),
            document.getElementById('quor-find-panel').hasAttribute('data-visible')]),
        [{ enabled: true, isOpen: false, query: 'needle', matchCount: 0, activeIndex: -1, truncated: false }, 0, false]);
        await qp.page.keyboard.press('Control+f');
        await qp.page.waitForFunction(() => document.activeElement?.type === 'search');
        assert.deepEqual(await qp.page.evaluate(() => [document.activeElement.value, document.activeElement.selectionStart,
            document.activeElement.selectionEnd, window.quorFind.getState().matchCount]),
        ['needle', 0, 6, 2]);
        await qp.close();
    });

    test('searches again 120 ms after the page changes, never after its own counter changes', async () => {
        const qp = await openFind('/rules.html', { clock: Date.UTC(2024, 0, 1) });
        await qp.page.evaluate(() => { window.quorFind.open(); window.quorFind.search('needle'); window.quorFind.next(); });
        await qp.tick(1000);
        assert.deepEqual(await counterText(qp), ['2/2', ''], 'the counter update scheduled no search');
        await qp.page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<p>needle</p>'));
        await qp.tick(60);
        await qp.page.evaluate(() => document.getElementById('plain').append(' more'));
        await qp.tick(119);
        assert.deepEqual(await counterText(qp), ['2/2', ''], 'each change restarts the wait');
        await qp.tick(1);
        assert.deepEqual(await counterText(qp), ['1/3', '']);
        await qp.page.evaluate(() => { window.quorFind.close(); document.body.insertAdjacentHTML('beforeend', '<p>needle</p>'); });
        await qp.tick(1000);
        assert.equal((await findState(qp)).matchCount, 0, 'a closed panel does not search');
        await qp.close();
    });

    test('without the highlight API, marks the matches and closing leaves the text nodes merged', async () => {
        const qp = await openFind('/marks.html');
        const shape = () => [...document.querySelectorAll('#marked, #marked *')].map((el) =>
            [...el.childNodes].map((n) => (n.nodeType === Node.TEXT_NODE ? n.data : n.nodeName)));
        const before = await qp.page.evaluate(shape);
        const marked = await qp.page.evaluate(() => {
            Object.defineProperty(CSS, 'highlights', { value: undefined, configurable: true });
            const quorFind = window.quorFind;
            quorFind.open();
            quorFind.search('X');
            const first = [...document.querySelectorAll('mark[data-quor-find]')].map((m) =>
                [m.textContent, m.hasAttribute('data-quor-find-active')]);
            quorFind.previous();
            const marks = [...document.querySelectorAll('mark[data-quor-find]')];
            const active = marks.filter((m) => m.hasAttribute('data-quor-find-active'));
            return { first, count: quorFind.getState().matchCount, activeIsLast: active.length === 1 && active[0] === marks[3] };
        });
        assert.deepEqual(marked, {
            first: [['x', true], ['x', false], ['x', false], ['x', false]], count: 4, activeIsLast: true,
        });
        await qp.page.evaluate(() => window.quorFind.close());
        assert.deepEqual(await qp.page.evaluate(shape), before);
        assert.equal(await qp.page.evaluate(() => document.querySelectorAll('mark').length), 0);
        await qp.close();
    });

    test('styles the panel light and dark, also under a policy that blocks inline styles', async () => {
        const looks = [
            ['/rules.html', 'light', 'rgba(255, 255, 255, 0.96)', 'rgb(31, 35, 40)'],
            ['/rules.html', 'dark', 'rgba(31, 35, 40, 0.94)', 'rgb(240, 243, 246)'],
            ['/csp.html', 'light', 'rgba(255, 255, 255, 0.96)', 'rgb(31, 35, 40)'],
        ];
        for (const [path, colorScheme, background, color] of looks) {
            const qp = await openFind(path, { colorScheme });
            const look = await qp.page.evaluate(() => {
                window.quorFind.open();
                const panel = getComputedStyle(document.getElementById('quor-find-panel'));
                const shown = [panel.display, panel.position, panel.zIndex, panel.backgroundColor, panel.color];
                window.quorFind.close();
                return [...shown, getComputedStyle(document.getElementById('quor-find-panel')).display];
            });
            assert.deepEqual(look, ['flex', 'fixed', '2147483647', background, color, 'none'], `${path} ${colorScheme}`);
            await qp.close();
        }
    });
});
