import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

// Records, in the page, what its own listeners saw: the key and whether it was already prevented.
const RECORDER = `<script>
  window.seen = [];
  for (const [target, name] of [[window, 'window'], [document, 'document']]) {
    target.addEventListener('keydown', (e) => window.seen.push([name, e.key, e.defaultPrevented]));
  }
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey && e.key === 'l' && window.preventCtrlL) e.preventDefault();
  }, true);
  // An editor of the page takes the keys listed in window.claims: {key: 'prevent' | 'stop'}.
  window.claims = {};
  document.addEventListener('DOMContentLoaded', () => {
    document.getElementById('editor').addEventListener('keydown', (e) => {
      const claim = window.claims[e.key];
      if (claim === 'prevent') e.preventDefault();
      if (claim === 'stop') e.stopPropagation();
    });
  });
  // A reload a key starts announces itself here before the key's handler returns.
  window.addEventListener('beforeunload', () => { window.leaving = true; });
</script>`;

const PAGE = html(`<p>keys</p><div id="video" style="height:50px">video</div>
  <button id="full" onclick="document.getElementById('video').requestFullscreen()">full</button>
  <div contenteditable="true" id="editor">edit me</div><p id="outside">outside</p>
  <input id="field"><div style="height:3000px"></div>`, RECORDER);

let h;
before(async () => {
    h = await startHarness();
    h.a.serve('/keys.html', PAGE);
    // An opaque origin: localStorage throws there.
    h.a.serve('/sandboxed.html', { body: PAGE, headers: { 'content-security-policy': 'sandbox allow-scripts' } });
});
after(async () => { await h?.close(); });

const openKeys = (options = {}) => h.open(h.a.url('/keys.html'), options);
const invokesNamed = (qp, name) => qp.invokes.filter((call) => call.name === name).map((call) => call.args);
const zoomSent = (qp) => invokesNamed(qp, 'set_zoom').map((args) => args.percent);
const storedZoom = (qp) => qp.page.evaluate(() => localStorage.getItem('htmlZoom'));
const dispatchKey = (qp, type, init, target = 'document') => qp.page.evaluate(([type, init, target]) => {
    const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
    (target === 'document' ? document : document.getElementById(target)).dispatchEvent(event);
    return event.defaultPrevented;
}, [type, init, target]);

describe('keyboard shortcuts, navigation and zoom', () => {
    test('zoom keys step by 10 within 30 and 200 from the stored value', async () => {
        const qp = await openKeys();
        const cases = [
            ['195%', 'Control+Equal', 200],
            ['200%', 'Control+Equal', 200],
            ['35%', 'Control+Minus', 30],
            ['250%', 'Control+Equal', 200],
            ['20%', 'Control+Minus', 30],
            ['abc', 'Control+Equal', 110],
            [null, 'Control+Shift+Equal', 110],
            [null, 'Control+Minus', 90],
            ['150%', 'Control+Digit0', 100],
        ];
        for (const [stored, key, percent] of cases) {
            await qp.page.evaluate((value) => (value === null
                ? localStorage.removeItem('htmlZoom') : localStorage.setItem('htmlZoom', value)), stored);
            qp.invokes.length = 0;
            await qp.page.keyboard.press(key);
            await qp.waitFor(() => qp.invokes.length);
            assert.deepEqual([zoomSent(qp), await storedZoom(qp)], [[percent], `${percent}%`], `${stored} ${key}`);
        }
        await qp.close();
    });

    test('a page load applies the stored zoom, else a configured zoom other than 100', async () => {
        const cases = [
            ['150%', 120, [150], '150%'],
            ['abc', 120, [100], '100%'],
            [null, 120, [120], '120%'],
            [null, 100, [], null],
            [null, 0, [], null],
        ];
        for (const [stored, zoom, sent, kept] of cases) {
            const qp = await openKeys({ config: { zoom } });
            await qp.page.evaluate((value) => (value === null
                ? localStorage.removeItem('htmlZoom') : localStorage.setItem('htmlZoom', value)), stored);
            qp.invokes.length = 0;
            await qp.page.reload();
            await qp.page.waitForFunction(() => document.readyState === 'complete');
            assert.deepEqual([zoomSent(qp), await storedZoom(qp)], [sent, kept], `stored ${stored}, zoom ${zoom}`);
            await qp.close();
        }
    });

    test('navigation keys go to the web view, on key release, whoever sent them', async () => {
        const qp = await openKeys();
        await qp.page.keyboard.press('Control+r');
        await qp.page.keyboard.press('Control+BracketLeft');
        await qp.page.keyboard.press('Control+BracketRight');
        await qp.page.keyboard.press('Alt+ArrowLeft');
        await qp.page.keyboard.press('Alt+ArrowRight');
        await qp.page.keyboard.press('Control+R'); // Caps Lock: the table is matched exactly
        await qp.page.keyboard.press('Control+Shift+ArrowLeft');
        assert.equal(await dispatchKey(qp, 'keyup', { key: 'r', ctrlKey: true }), true);
        await qp.waitFor(() => qp.invokes.length >= 6);
        assert.deepEqual(invokesNamed(qp, 'webview_navigate').map((args) => args.action),
            ['reload', 'back', 'forward', 'back', 'forward', 'reload']);

        // Held keys: only the first Alt+Left keydown acts; Ctrl+] acts once, on its release.
        qp.invokes.length = 0;
        await qp.page.keyboard.down('Alt');
        for (let i = 0; i < 3; i++) await qp.page.keyboard.down('ArrowLeft');
        await qp.page.keyboard.up('ArrowLeft');
        await qp.page.keyboard.up('Alt');
        await qp.page.keyboard.down('Control');
        for (let i = 0; i < 3; i++) await qp.page.keyboard.down('BracketRight');
        await qp.page.keyboard.up('BracketRight');
        await qp.page.keyboard.up('Control');
        await qp.waitFor(() => qp.invokes.length >= 2);
        assert.deepEqual(invokesNamed(qp, 'webview_navigate').map((args) => args.action), ['back', 'forward']);

        // The key and modifiers count as they were when the key went down, whichever is let go
        // first: Ctrl let go before R still reloads, a Ctrl pressed after R does not.
        const orders = [
            [['Control', 'r'], ['Control', 'r'], 'reload'],
            [['Control', 'Equal'], ['Control', 'Equal'], 'zoom'],
            [['Control', 'Shift', 'BracketLeft'], ['Shift', 'BracketLeft', 'Control'], null],
            [['r', 'Control'], ['r', 'Control'], null],
        ];
        for (const [downs, ups, expected] of orders) {
            qp.invokes.length = 0;
            for (const key of downs) await qp.page.keyboard.down(key);
            for (const key of ups) await qp.page.keyboard.up(key);
            await qp.flush();
            const acted = qp.invokes.map((call) => (call.name === 'set_zoom' ? 'zoom' : call.args.action));
            assert.deepEqual(acted, expected ? [expected] : [], `${downs} then up ${ups}`);
        }

        // Ctrl+ArrowDown and Ctrl+ArrowUp scroll to the bottom and the top.
        await qp.page.keyboard.press('Control+ArrowDown');
        assert.ok(await qp.page.evaluate(() => window.scrollY) > 1000);
        await qp.page.keyboard.press('Control+ArrowUp');
        assert.equal(await qp.page.evaluate(() => window.scrollY), 0);
        await qp.close();
    });

    test('a refused navigation command falls back to the page\'s history and reload', async () => {
        const qp = await openKeys({ answers: { webview_navigate: { error: 'no web view' } } });
        await qp.page.evaluate(() => { location.hash = 'one'; location.hash = 'two'; });
        await qp.page.keyboard.press('Control+BracketLeft');
        await qp.page.waitForFunction(() => location.hash === '#one');
        await qp.page.keyboard.press('Alt+ArrowRight');
        await qp.page.waitForFunction(() => location.hash === '#two');
        await qp.page.evaluate(() => { window.beforeReload = true; });
        await qp.page.keyboard.press('Control+r');
        await qp.page.waitForFunction(() => window.beforeReload === undefined && document.readyState === 'complete');
        await qp.close();
    });

    test('window keys close, quit and copy the address unless the page prevented them first', async () => {
        const qp = await openKeys();
        await qp.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.a.origin });
        const clipboard = () => qp.page.evaluate(() => navigator.clipboard.readText());
        await qp.page.evaluate(() => navigator.clipboard.writeText('before'));

        await qp.page.evaluate(() => { window.preventCtrlL = true; });
        await qp.page.keyboard.press('Control+l');
        assert.equal(await clipboard(), 'before');
        await qp.page.evaluate(() => { window.preventCtrlL = false; });
        await qp.page.keyboard.press('Control+l');
        await qp.waitFor(async () => (await clipboard()) === h.a.url('/keys.html'));
        // A refused clipboard write falls back to copying a selected, hidden text area.
        await qp.page.evaluate(() => {
            history.replaceState(null, '', '#fallback');
            navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
        });
        await qp.page.keyboard.press('Control+l');
        await qp.waitFor(async () => (await clipboard()) === h.a.url('/keys.html#fallback'));
        assert.equal(await qp.page.evaluate(() => document.querySelectorAll('textarea').length), 0);

        await qp.page.keyboard.press('Control+Shift+W');
        await qp.page.keyboard.press('Control+Alt+q');
        assert.deepEqual([qp.windowCalls, qp.invokes], [[], []]);
        await qp.page.evaluate(() => { window.seen = []; });
        await qp.page.keyboard.press('Control+W'); // Caps Lock: this table is matched in lower case
        await qp.page.keyboard.press('Control+q');
        await qp.waitFor(() => qp.invokes.length);
        assert.deepEqual([qp.windowCalls.map((c) => c.op), qp.invokes.map((c) => c.name)], [['close'], ['quit_app']]);
        // The window keys come after the page's own listeners, which saw them unprevented.
        assert.deepEqual(await qp.page.evaluate(() => window.seen.filter(([, key]) => key === 'W')),
            [['document', 'W', false], ['window', 'W', false]]);
        await qp.close();
    });

    test('the keys work with the focus inside a frame of the page\'s own origin, not of another', async () => {
        const frame = html('<input id="field"><div id="pane" contenteditable="true">mail</div>', `<script>
            document.addEventListener('keydown', (e) => { if (e.ctrlKey && e.key === window.taken) e.preventDefault(); });
        </script>`);
        h.a.serve('/pane.html', frame);
        h.b.serve('/pane.html', frame);
        h.a.serve('/mail.html', html(`<p>mailbox</p>
            <iframe id="same" src="/pane.html"></iframe><iframe id="other" src="${h.b.url('/pane.html')}"></iframe>`));
        const qp = await h.open(h.a.url('/mail.html'), { config: { enable_find: true } });
        const acted = () => [
            ...qp.invokes.map((call) => [call.name, call.args?.action ?? call.args?.percent ?? null]),
            ...qp.windowCalls.map((call) => [call.op]),
        ];
        const presses = ['Control+r', 'Alt+ArrowLeft', 'Control+Equal', 'Control+w', 'Control+q'];
        const expected = [['webview_navigate', 'reload'], ['webview_navigate', 'back'], ['set_zoom', 110],
            ['quit_app', null], ['close']];
        for (const [frame, outcome] of [['#other', []], ['#same', expected]]) {
            qp.invokes.length = 0;
            qp.windowCalls.length = 0;
            await qp.page.frameLocator(frame).locator('#field').click();
            for (const press of presses) await qp.page.keyboard.press(press);
            await qp.flush();
            if (outcome.length) await qp.waitFor(() => acted().length >= outcome.length);
            assert.deepEqual(acted(), outcome, frame);
        }
        // Ctrl+F opens the find panel of the window; a key the frame's page takes stays its own.
        await qp.page.frameLocator('#same').locator('#pane').click();
        await qp.page.keyboard.press('Control+f');
        await qp.waitFor(() => qp.page.evaluate(() => document.getElementById('quor-find-panel')?.dataset.visible === 'true'));
        qp.windowCalls.length = 0;
        await qp.page.frameLocator('#same').locator('#field').click();
        await qp.page.frames()[1].evaluate(() => { window.taken = 'w'; });
        await qp.page.keyboard.press('Control+w');
        await qp.flush();
        assert.deepEqual(qp.windowCalls, []);
        await qp.close();
    });

    test('keys the page handled on their press are the page\'s', async () => {
        const qp = await openKeys();
        await qp.page.focus('#editor');
        const cases = [
            ['Control+BracketLeft', '[', 'prevent'],
            ['Control+BracketRight', ']', 'stop'],
            ['Control+Equal', '=', 'prevent'],
            ['Control+Minus', '-', 'stop'],
        ];
        for (const [press, key, claim] of cases) {
            await qp.page.evaluate(([k, c]) => { window.claims = { [k]: c }; }, [key, claim]);
            await qp.page.keyboard.press(press);
        }
        // The same keys unclaimed act; their commands arrive after anything the claimed ones sent.
        await qp.page.evaluate(() => { window.claims = {}; });
        for (const [press] of cases) await qp.page.keyboard.press(press);
        await qp.waitFor(() => qp.invokes.length >= 4);
        await qp.flush();
        assert.deepEqual(qp.invokes.map((call) => [call.name, call.args]), [
            ['webview_navigate', { action: 'back' }],
            ['webview_navigate', { action: 'forward' }],
            ['set_zoom', { percent: 110 }],
            ['set_zoom', { percent: 100 }],
        ]);
        await qp.close();
    });

    test('F11 toggles the window\'s full screen, leaving element full screen first', async () => {
        const qp = await openKeys();
        await qp.page.keyboard.press('F11');
        await qp.page.keyboard.press('Shift+F11');
        await qp.waitFor(() => qp.windowCalls.length >= 4);
        assert.deepEqual(qp.windowCalls.map((c) => [c.op, ...c.args]),
            [['isFullscreen'], ['setFullscreen', true], ['isFullscreen'], ['setFullscreen', false]]);
        // The trusted key reaches no later listener; a dispatched one is left to the page.
        assert.equal(await dispatchKey(qp, 'keydown', { key: 'F11' }), false);
        assert.deepEqual(await qp.page.evaluate(() => window.seen.filter(([, key]) => key === 'F11')),
            [['document', 'F11', false], ['window', 'F11', false]]);

        qp.windowCalls.length = 0;
        await qp.page.click('#full');
        await qp.page.waitForFunction(() => document.fullscreenElement?.id === 'video');
        await qp.page.keyboard.press('F11');
        await qp.page.waitForFunction(() => document.fullscreenElement === null);
        await qp.page.keyboard.press('F11');
        await qp.waitFor(() => qp.windowCalls.length >= 3);
        assert.deepEqual(qp.windowCalls.map((c) => [c.op, ...c.args]),
            [['isFullscreen'], ['isFullscreen'], ['setFullscreen', true]]);
        await qp.close();
    });

    test('the input-method Enter reaches neither the page nor the window listeners', async () => {
        const qp = await openKeys();
        const events = [
            [{ key: 'Enter', keyCode: 229 }, false],
            [{ key: 'Process', keyCode: 229 }, false],
            [{ key: 'Enter', keyCode: 13 }, true],
        ];
        for (const [init, reaches] of events) {
            await qp.page.evaluate(() => { window.seen = []; });
            const prevented = await dispatchKey(qp, 'keydown', init, 'field');
            const seen = await qp.page.evaluate(() => window.seen);
            assert.deepEqual([prevented, seen.length > 0], [false, reaches], JSON.stringify(init));
        }
        await qp.close();
    });

    test('disabled_web_shortcuts turns off exactly the navigation, zoom, window and F11 keys', async () => {
        const qp = await openKeys({ config: { disabled_web_shortcuts: true, enable_find: true } });
        for (const key of ['Control+r', 'Control+Equal', 'Control+BracketLeft', 'Alt+ArrowLeft', 'Control+w',
            'Control+q', 'F11', 'Control+ArrowDown']) {
            await qp.page.keyboard.press(key);
        }
        assert.deepEqual([qp.invokes, qp.windowCalls, await storedZoom(qp)], [[], [], null]);
        // No jump to the bottom. WebKitGTK's own arrow-key scrolling still moves the page by a line
        // on Ctrl+Down, smoothly: the click below waits until it has come to rest.
        const scrolled = await qp.page.evaluate(() => window.scrollY);
        if (h.engine === 'webkitgtk') assert.ok(scrolled < 1000, `scrolled to ${scrolled}`);
        else assert.equal(scrolled, 0);
        await qp.page.evaluate(async () => {
            const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
            // The scroll starts in the first rendering after the key; it has ended once a frame
            // leaves it where the one before did.
            await frame();
            for (let before = -1; before !== window.scrollY;) {
                before = window.scrollY;
                await frame();
            }
        });
        // Still active: select-all limited to the editor, find, and the input-method Enter guard.
        await qp.page.click('#editor');
        await qp.page.keyboard.press('Control+a');
        assert.equal(await qp.page.evaluate(() => window.getSelection().toString()), 'edit me');
        await qp.page.keyboard.press('Control+f');
        assert.equal(await qp.page.evaluate(() => window.quorFind.getState().isOpen), true);
        await qp.page.evaluate(() => { window.seen = []; });
        await dispatchKey(qp, 'keydown', { key: 'Enter', keyCode: 229 }, 'field');
        assert.deepEqual(await qp.page.evaluate(() => window.seen), []);
        await qp.close();
    });

    test('the set-up goes on past a zoom it cannot store, and stops at once without the page API', async () => {
        const sandboxed = await h.open(h.a.url('/sandboxed.html'), { config: { zoom: 120 } });
        assert.ok(sandboxed.console.some((line) => line.type === 'log'
            && line.text.startsWith('[Quor] Failed to apply the page zoom:')));
        await dispatchKey(sandboxed, 'keydown', { key: 'Enter', keyCode: 229 }, 'field');
        assert.deepEqual(await sandboxed.page.evaluate(() => window.seen), [], 'the Enter guard came after');
        await sandboxed.close();

        // Without the page API not even the page-side fallbacks run: no stored zoom, no reload.
        const qp = await openKeys({ shell: false, config: { zoom: 120 } });
        await qp.page.evaluate(() => { window.notReloaded = true; });
        await qp.page.keyboard.press('Control+Equal');
        await qp.page.keyboard.press('Control+r');
        // Both releases have been handled once press() returns: a zoom would be stored by now,
        // and a reload would have begun.
        assert.deepEqual([await storedZoom(qp), await qp.page.evaluate(() => [window.notReloaded, window.leaving])],
            [null, [true, undefined]]);
        await qp.close();
    });
});
