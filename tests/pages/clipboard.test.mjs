import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

// The page records whether its own window listener, registered after the set-up's, found a Ctrl
// key prevented. With swallowPaste set it takes every paste event for itself before the document
// sees it, as a page (or a web view) that never delivers the native paste would. With
// claimSelectAll set, its text area selects its first word itself on Ctrl+A, as an editor would.
const HEAD = `<script>
  window.prevented = {};
  window.addEventListener('load', () => window.addEventListener('keydown', (e) => {
    if (e.ctrlKey && e.key.length === 1) window.prevented[e.key] = e.defaultPrevented;
  }));
  document.addEventListener('DOMContentLoaded', () => {
    document.getElementById('area').addEventListener('keydown', (e) => {
      if (!window.claimSelectAll || !e.ctrlKey || e.key !== 'a') return;
      e.preventDefault();
      e.target.setSelectionRange(0, 5);
    });
  });
  window.addEventListener('paste', (e) => {
    if (window.swallowPaste) { e.preventDefault(); e.stopImmediatePropagation(); }
  }, true);
</script>`;

const PAGE = html(`<p id="text">Some page text</p>
  <input id="field" value="ab"><input id="other"><input id="readonly" readonly value="ro">
  <input id="check" type="checkbox"><input id="email" type="email">
  <textarea id="area">hello world</textarea>
  <div contenteditable="true" id="editor">edit me</div><p>outside the editor</p>`, HEAD);

let h;
before(async () => {
    h = await startHarness();
    h.a.serve('/clip.html', PAGE);
});
after(async () => { await h?.close(); });

async function openClipboardPage(options = {}) {
    const qp = await h.open(h.a.url('/clip.html'), options);
    await qp.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.a.origin });
    await qp.page.evaluate(() => navigator.clipboard.writeText('PASTED'));
    // Every clipboard read the page starts, so that a test can wait for the paste it leads to.
    await qp.page.evaluate(() => {
        const clipboard = navigator.clipboard;
        const readText = clipboard.readText.bind(clipboard);
        window.clipboardReads = [];
        clipboard.readText = () => {
            const read = readText();
            window.clipboardReads.push(read);
            return read;
        };
    });
    return qp;
}

// Once a key's release has been handled, a fallback paste has begun its clipboard read if it is
// going to paste at all; this waits until every read has ended and what followed it has run (one
// task later: the harness's fake clock leaves message events alone).
const pastesSettled = (qp) => qp.page.evaluate(async () => {
    await Promise.allSettled(window.clipboardReads);
    await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
    });
});

const value = (qp, id) => qp.page.evaluate((el) => document.getElementById(el).value, id);

describe('clipboard shortcuts', () => {
    test('copy, cut and select-all act on fields, selections and editors only', async () => {
        const qp = await openClipboardPage();
        const { page } = qp;
        const prevented = () => page.evaluate(() => window.prevented.c);

        await page.keyboard.press('Control+c');
        assert.equal(await prevented(), false, 'nothing focused or selected: left to the page');
        await page.focus('#field');
        await page.keyboard.press('Control+c');
        assert.equal(await prevented(), true, 'an empty selection in a field');
        await page.evaluate(() => { document.activeElement.blur(); window.getSelection().selectAllChildren(document.getElementById('text')); });
        await page.keyboard.press('Control+c');
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Some page text');

        await page.evaluate(() => { const area = document.getElementById('area'); area.focus(); area.setSelectionRange(0, 6); });
        await page.keyboard.press('Control+x');
        assert.deepEqual([await value(qp, 'area'), await page.evaluate(() => navigator.clipboard.readText())], ['world', 'hello ']);

        await page.click('#editor');
        await page.keyboard.press('Control+a');
        assert.equal(await page.evaluate(() => window.getSelection().toString()), 'edit me');
        await page.focus('#check');
        await page.evaluate(() => window.getSelection().removeAllRanges());
        await page.keyboard.press('Control+a');
        assert.deepEqual([await page.evaluate(() => window.getSelection().toString()),
            await page.evaluate(() => window.prevented.a)], ['', true], 'a checkbox selects nothing');

        // A select-all the page's editor makes itself is the page's.
        await page.evaluate(() => { window.claimSelectAll = true; document.getElementById('area').focus(); });
        await page.keyboard.press('Control+a');
        assert.deepEqual(await page.evaluate(() => {
            const area = document.getElementById('area');
            return [area.selectionStart, area.selectionEnd];
        }), [0, 5], 'an editor\'s own select-all');

        // A key that a page script dispatches is left to the page.
        const untrusted = await page.evaluate(() => {
            const field = document.getElementById('field');
            field.focus();
            const event = new KeyboardEvent('keydown', { key: 'c', ctrlKey: true, bubbles: true, cancelable: true });
            field.dispatchEvent(event);
            return event.defaultPrevented;
        });
        assert.equal(untrusted, false);
        await qp.close();
    });

    test('a native paste disarms the fallback, so the text arrives once, also while the key is held', async () => {
        const qp = await openClipboardPage();
        await qp.page.click('#other');
        await qp.page.keyboard.press('Control+v');
        await pastesSettled(qp);
        assert.equal(await value(qp, 'other'), 'PASTED');

        await qp.page.fill('#other', '');
        await qp.page.keyboard.down('Control');
        for (let i = 0; i < 3; i++) await qp.page.keyboard.down('v');
        await qp.page.keyboard.up('v');
        await qp.page.keyboard.up('Control');
        await pastesSettled(qp);
        assert.equal(await value(qp, 'other'), 'PASTEDPASTEDPASTED', 'one native paste per key press, none on release');
        await qp.close();
    });

    test('without a paste event the key release pastes the clipboard text at the caret', async () => {
        const qp = await openClipboardPage();
        await qp.page.evaluate(() => { window.swallowPaste = true; window.inputs = 0; });
        await qp.page.evaluate(() => {
            const field = document.getElementById('field');
            field.addEventListener('input', () => window.inputs++);
            field.focus();
            field.setSelectionRange(1, 1);
        });
        await qp.page.keyboard.press('Control+v');
        await qp.page.waitForFunction(() => document.getElementById('field').value !== 'ab');
        assert.deepEqual(await qp.page.evaluate(() => {
            const field = document.getElementById('field');
            return [field.value, field.selectionStart, window.inputs];
        }), ['aPASTEDb', 7, 1]);

        // Where the editing command does not insert, the text replaces the field's selection.
        await qp.page.evaluate(() => {
            document.execCommand = () => false;
            const area = document.getElementById('area');
            area.addEventListener('input', () => window.inputs++);
            area.focus();
            area.setSelectionRange(0, 5);
        });
        await qp.page.keyboard.press('Control+v');
        await qp.page.waitForFunction(() => document.getElementById('area').value !== 'hello world');
        assert.deepEqual(await qp.page.evaluate(() => {
            const area = document.getElementById('area');
            return [area.value, area.selectionStart, area.selectionEnd, window.inputs];
        }), ['PASTED world', 6, 6, 2]);
        await qp.close();
    });

    test('pastes nothing when the key was not armed, came from a script, or the focus moved', async () => {
        const cases = [
            ['Ctrl+Shift+V', 'field', (page) => page.keyboard.press('Control+Shift+v')],
            ['Ctrl+Alt+V', 'field', (page) => page.keyboard.press('Control+Alt+v')],
            ['a read-only field', 'readonly', (page) => page.keyboard.press('Control+v')],
            ['a dispatched key', 'field', (page) => page.evaluate(() => {
                for (const type of ['keydown', 'keyup']) {
                    document.activeElement.dispatchEvent(new KeyboardEvent(type, { key: 'v', ctrlKey: true, bubbles: true }));
                }
            })],
            ['the focus moved before the release', 'field', async (page) => {
                await page.keyboard.down('Control');
                await page.keyboard.down('v');
                await page.focus('#other');
                await page.keyboard.up('v');
                await page.keyboard.up('Control');
            }],
        ];
        const qp = await openClipboardPage();
        await qp.page.evaluate(() => { window.swallowPaste = true; });
        for (const [name, id, press] of cases) {
            await qp.page.evaluate(() => {
                for (const el of document.querySelectorAll('input:not([type]), textarea')) el.value = el.id === 'readonly' ? 'ro' : '';
            });
            await qp.page.focus(`#${id}`);
            await press(qp.page);
            await pastesSettled(qp);
            assert.deepEqual(await qp.page.evaluate(() =>
                [...document.querySelectorAll('input:not([type]), textarea')].map((el) => el.value).join('|')),
            '||ro|', name);
        }

        // A release dispatched while the real key is held pastes nothing; the real release does.
        await qp.page.focus('#field');
        await qp.page.keyboard.down('Control');
        await qp.page.keyboard.down('v');
        await qp.page.evaluate(() => document.activeElement.dispatchEvent(
            new KeyboardEvent('keyup', { key: 'v', ctrlKey: true, bubbles: true })));
        await pastesSettled(qp);
        assert.equal(await value(qp, 'field'), '');
        await qp.page.keyboard.up('v');
        await qp.page.keyboard.up('Control');
        await qp.page.waitForFunction(() => document.getElementById('field').value === 'PASTED');
        await qp.close();
    });

    test('an armed paste expires after 5000 ms', async () => {
        for (const [wait, expected] of [[5000, 'PASTED'], [5001, '']]) {
            const qp = await openClipboardPage({ clock: Date.UTC(2024, 0, 1) });
            await qp.page.evaluate(() => { window.swallowPaste = true; });
            await qp.page.click('#other');
            await qp.page.keyboard.down('Control');
            await qp.page.keyboard.down('v');
            await qp.tick(wait);
            await qp.page.keyboard.up('v');
            await qp.page.keyboard.up('Control');
            await pastesSettled(qp);
            assert.equal(await value(qp, 'other'), expected, `released after ${wait} ms`);
            await qp.close();
        }
    });
});
