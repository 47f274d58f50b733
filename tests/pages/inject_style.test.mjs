import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';
import { enclosedPageScript, scriptSource } from './harness/scripts.mjs';

const BLOCK_INLINE_STYLES = { 'content-security-policy': "style-src 'self'" };

let h;
before(async () => {
    h = await startHarness();
    h.a.serve('/plain.html', html('<p id="text">text</p><div id="taken">page element</div>'));
    h.a.serve('/csp.html', { body: html('<p id="text">text</p>'), headers: BLOCK_INLINE_STYLES });
});
after(async () => { await h?.close(); });

const openWithInjector = (path) => h.open(h.a.url(path), { scripts: ['inject_style'] });

describe('style injection', () => {
    test('an id already in use returns what holds it and applies no second CSS', async () => {
        const qp = await openWithInjector('/plain.html');
        const result = await qp.page.evaluate(() => {
            const inject = window[Symbol.for('quor.internals')].injectStyle;
            const first = inject('#text { color: rgb(1, 2, 3); }', 'quor-test');
            const second = inject('#text { color: rgb(9, 9, 9); }', 'quor-test');
            const taken = inject('#text { color: rgb(7, 7, 7); }', 'taken');
            const anonymous = [inject('#text { margin-left: 3px; }'), inject('#text { margin-left: 3px; }', '')];
            return {
                firstIsStyleInHead: first instanceof HTMLStyleElement && first.parentNode === document.head,
                sameReturned: first === second,
                takenIsPageElement: taken === document.getElementById('taken'),
                color: getComputedStyle(document.getElementById('text')).color,
                stylesWithId: document.querySelectorAll('style#quor-test').length,
                anonymousDistinct: anonymous[0] !== anonymous[1] && !anonymous[0].id && !anonymous[1].id,
            };
        });
        assert.deepEqual(result, {
            firstIsStyleInHead: true, sameReturned: true, takenIsPageElement: true,
            color: 'rgb(1, 2, 3)', stylesWithId: 1, anonymousDistinct: true,
        });
        await qp.close();
    });

    test('under a policy that blocks inline styles the CSS is adopted after the page\'s own sheets', async () => {
        const qp = await openWithInjector('/csp.html');
        const result = await qp.page.evaluate(() => {
            const own = new CSSStyleSheet();
            own.replaceSync('#text { color: rgb(0, 0, 200); }');
            document.adoptedStyleSheets = [own];
            const inject = window[Symbol.for('quor.internals')].injectStyle;
            const sheet = inject('#text { color: rgb(200, 0, 0); }', 'quor-test');
            const again = inject('#text { color: rgb(0, 200, 0); }', 'quor-test');
            const afterSheets = {
                isSheet: sheet instanceof CSSStyleSheet,
                again: again === sheet,
                order: document.adoptedStyleSheets.map((s) => (s === own ? 'page' : s === sheet ? 'quor' : '?')),
                color: getComputedStyle(document.getElementById('text')).color,
                styleElements: document.querySelectorAll('style').length,
            };
            // The page drops the sheet: the next injection under the id adds it again.
            document.adoptedStyleSheets = [own];
            const reinjected = inject('#text { color: rgb(0, 200, 0); }', 'quor-test');
            afterSheets.reinjected = reinjected !== sheet && document.adoptedStyleSheets.includes(reinjected);
            afterSheets.recolored = getComputedStyle(document.getElementById('text')).color;
            return afterSheets;
        });
        assert.deepEqual(result, {
            isSheet: true, again: true, order: ['page', 'quor'], color: 'rgb(200, 0, 0)',
            styleElements: 0, reinjected: true, recolored: 'rgb(0, 200, 0)',
        });
        await qp.close();
    });

    test('CSS with an @import rule keeps the inert style element under that policy', async () => {
        const qp = await openWithInjector('/csp.html');
        const result = await qp.page.evaluate(() => {
            const element = window[Symbol.for('quor.internals')].injectStyle('@import "x.css"; #text { color: rgb(200, 0, 0); }');
            return {
                isElement: element instanceof HTMLStyleElement,
                attached: element.isConnected,
                adopted: document.adoptedStyleSheets.length,
                color: getComputedStyle(document.getElementById('text')).color,
            };
        });
        assert.deepEqual(result, { isElement: true, attached: true, adopted: 0, color: 'rgb(0, 0, 0)' });
        await qp.close();
    });

    test('tells an @import rule from the word inside comments, strings and escapes', async () => {
        // true: the CSS holds an import (the blocked element is returned); false: it is adopted.
        const cases = [
            ['@import url(a.css);', true],
            ['@IMPORT "a.css";', true],
            ['p { color: red } @media print { p { color: blue } } @import "a.css";', true],
            ['@\\69mport "a.css";', true],
            ['@\\000069 mport "a.css";', true],
            ['@\\49 MPORT "a.css";', true],
            ['@imp\\ort "a.css";', true],
            ['p { content: "unterminated; } @import url(a.css);', true],
            ['/* @import "a.css"; */ p { color: red }', false],
            ['p::after { content: "@import \\" x"; }', false],
            ["p::after { content: '@import'; }", false],
            ['\\@import "a.css";', false],
            ['@importer; p { color: red }', false],
            ['@\\0mport "a.css";', false],
            ['p { color: red } /* unterminated @import', false],
            ['p { color: red } /* @media */ /* still open @import "a.css";', false],
        ];
        const qp = await openWithInjector('/csp.html');
        const detected = await qp.page.evaluate((list) => list.map(([css]) => {
            const result = window[Symbol.for('quor.internals')].injectStyle(css);
            document.adoptedStyleSheets = [];
            return result instanceof HTMLStyleElement;
        }), cases);
        assert.deepEqual(detected.map((found, i) => [cases[i][0], found]), cases);
        await qp.close();
    });

    test('a second copy of the script leaves the first installation in place', async () => {
        const qp = await openWithInjector('/csp.html');
        const result = await qp.page.evaluate((source) => {
            const first = window[Symbol.for('quor.internals')].injectStyle;
            const sheet = first('#text { color: rgb(1, 1, 1); }', 'quor-test');
            (0, eval)(source);
            return {
                same: window[Symbol.for('quor.internals')].injectStyle === first,
                remembers: window[Symbol.for('quor.internals')].injectStyle('#text { color: rgb(2, 2, 2); }', 'quor-test') === sheet,
            };
        }, enclosedPageScript(scriptSource('inject_style')));
        assert.deepEqual(result, { same: true, remembers: true });
        await qp.close();
    });
});

