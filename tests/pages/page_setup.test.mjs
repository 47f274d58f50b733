import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

// The page watches the set-up from the outside: it logs every listener registered from the set-up
// on, the drag strip's look-up of its element, and the stored-zoom read, which it makes fail.
const standIns = `<script>
    window.steps = [];
    const getById = document.getElementById;
    document.getElementById = function (id) {
        if (id === 'quor-top-dom') steps.push('drag strip');
        return getById.call(this, id);
    };
    Storage.prototype.getItem = function (key) {
        if (key === 'htmlZoom') steps.push('zoom');
        throw new Error('storage denied');
    };
    const log = (where, add) => function (type, listener, options) {
        const capture = options === true || (options && options.capture) ? ' capture' : '';
        steps.push(where + ' ' + type + capture + ' ' + (listener.name || 'anonymous'));
        return add.call(this, type, listener, options);
    };
    const addToDocument = document.addEventListener;
    const addToWindow = window.addEventListener;
    // readyState turns interactive right before DOMContentLoaded, whose set-up listener was
    // registered at document start.
    document.addEventListener('readystatechange', () => {
        if (document.readyState !== 'interactive') return;
        document.addEventListener = log('document', addToDocument);
        window.addEventListener = log('window', addToWindow);
    });
</script>`;

describe('the page set-up', () => {
    const keyListeners = [
        'document keydown capture handleWindowFullscreenShortcut',
        'document keyup handleWebShortcut',
        'window keydown handleWindowShortcut',
    ];
    const expected = (keys) => [
        'drag strip',
        'document mousemove capture followPointerOverStrip',
        ...keys,
        'window keydown handleClipboardShortcut',
        'document keyup capture handleClipboardPasteFallback',
        'document paste capture handlePaste',
        'window click anonymous',
        'document click capture detectAnchorElementClick',
        'document click capture detectNamedTargetClick',
        'window submit anonymous',
        'document load capture routeDownloadsOfLoadedFrame',
        'zoom',
        'document keydown capture handleInputMethodEnter',
        'document contextmenu capture handleContextMenu',
        'document click hideContextMenu',
        // The theme observer's own, after the page_events set-up.
        'window click capture debouncedBackgroundCheck',
        'window keyup capture debouncedBackgroundCheck',
        'window load checkBackgroundAfterLoad',
    ];

    for (const [config, keys] of [[{}, keyListeners], [{ disabled_web_shortcuts: true }, []]]) {
        test(`runs its steps in order ${keys.length ? 'with' : 'without'} the shortcut keys`, async () => {
            h.a.serve('/setup.html', html('<p>set-up</p>', standIns));
            const qp = await h.open(h.a.url('/setup.html'), { config });
            assert.deepEqual(await qp.page.evaluate(() => window.steps), expected(keys));
            const zoomLine = qp.console.find((l) => l.text.startsWith('[Quor] Failed to apply the page zoom:'));
            assert.equal(zoomLine?.type, 'log');
            assert.deepEqual(qp.errors, []);
            await qp.close();
        });
    }

    test('without the page API nothing of it is installed, while document-start parts remain', async () => {
        h.a.serve('/no-api.html', html(`
            <a id="external" href="https://other.org/away">away</a>
            <img id="picture" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="10" height="10">`));
        const qp = await h.open(h.a.url('/no-api.html'), { shell: false });
        // WebKitGTK hands the page only "Script error." for an error thrown in a page script (its
        // source counts as another origin), so there the uncaught error is all there is to see.
        const thrown = h.engine === 'webkitgtk' ? /^Script error\.$/ : /TypeError/;
        assert.ok(qp.errors.some((text) => thrown.test(text)), qp.errors.join('\n'));
        assert.equal(await qp.page.evaluate(() => window.open.toString().includes('[native code]')), true);
        assert.equal(await qp.page.evaluate(() => typeof window[Symbol.for('quor.internals')].pendingFrameLinks), 'object');
        await qp.page.click('#picture', { button: 'right' });
        assert.equal(await qp.page.evaluate(() => document.getElementById('quor-context-menu')), null);
        await Promise.all([qp.page.waitForURL('https://other.org/away'), qp.page.click('#external')]);
        await qp.close();
    });
});
