import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const CLOCK = '2024-05-06T07:08:09.000Z';

// Every toast in the page: its text, its computed look and whether it is still fully visible.
const toasts = () => [...document.body.children]
    .filter((el) => el.tagName === 'DIV' && el.style.zIndex === '999999')
    .map((el) => {
        const s = getComputedStyle(el);
        const box = el.getBoundingClientRect();
        return {
            text: el.textContent, opacity: el.style.opacity || '1', cursor: s.cursor,
            position: s.position, bottom: s.bottom, right: s.right, height: box.height,
            lineHeight: s.lineHeight, width: box.width, color: s.color, background: s.backgroundColor,
            fontSize: s.fontSize, textAlign: s.textAlign, radius: s.borderRadius,
            padding: s.padding, transition: el.style.transition,
        };
    });

async function openToastPage(options = {}) {
    h.a.serve('/toast.html', html('<p>page</p>'));
    return h.open(h.a.url('/toast.html'), { scripts: ['toast'], clock: CLOCK, ...options });
}

describe('the toast page script', () => {
    test('shows a plain notice for 3000 ms, fades it for 500 ms, then removes it', async () => {
        const qp = await openToastPage();
        await qp.page.evaluate(() => quorToast('Start downloading~'));
        const [shown] = await qp.page.evaluate(toasts);
        assert.deepEqual(
            { ...shown, width: undefined },
            {
                text: 'Start downloading~', opacity: '1', cursor: 'auto', position: 'fixed',
                bottom: '24px', right: '28px', height: 32, lineHeight: '32px', width: undefined,
                color: 'rgb(255, 255, 255)', background: 'rgba(0, 0, 0, 0.8)', fontSize: '13px',
                textAlign: 'center', radius: '8px', padding: '0px 12px', transition: '',
            });
        assert.ok(shown.width >= 80);

        await qp.tick(2999);
        assert.equal((await qp.page.evaluate(toasts))[0].opacity, '1');
        await qp.tick(1);
        const [fading] = await qp.page.evaluate(toasts);
        assert.equal(fading.opacity, '0');
        assert.match(fading.transition, /transform 0\.5s ease-in/);
        assert.match(fading.transition, /opacity 0\.5s ease-in/);
        await qp.tick(499);
        assert.equal((await qp.page.evaluate(toasts)).length, 1);
        await qp.tick(1);
        assert.deepEqual(await qp.page.evaluate(toasts), []);
        assert.deepEqual(qp.errors, []);
        await qp.close();
    });

    test('stacks a notice raised while another shows above it, and lets it down once the newer one has gone', async () => {
        const qp = await openToastPage();
        // A fast download: its success notice, then the start notice of the next one.
        await qp.page.evaluate(() => {
            quorToast('Download successful, click to show in folder~', 'reveal_download');
            quorToast('Start downloading~');
        });
        const boxes = await qp.page.evaluate(() => [...document.body.children]
            .filter((el) => el.style.zIndex === '999999')
            .map((el) => ({ text: el.textContent, top: el.getBoundingClientRect().top, bottom: el.getBoundingClientRect().bottom })));
        assert.deepEqual(boxes.map((box) => box.text), ['Download successful, click to show in folder~', 'Start downloading~']);
        assert.ok(boxes[0].bottom <= boxes[1].top, `the older notice stands clear above the newer one: ${JSON.stringify(boxes)}`);
        await qp.tick(3500);
        assert.deepEqual((await qp.page.evaluate(toasts)).map((toast) => [toast.text, toast.bottom]),
            [['Download successful, click to show in folder~', '24px']]);
        assert.deepEqual(qp.errors, []);
        await qp.close();
    });

    test('runs its action on every click and stays 6000 ms before fading', async () => {
        const qp = await openToastPage({ answers: { reveal_download: { error: 'No finished download to show' } } });
        await qp.page.evaluate(() => quorToast('Download successful, click to show in folder~', 'reveal_download'));
        assert.equal((await qp.page.evaluate(toasts))[0].cursor, 'pointer');
        await qp.page.click('text=Download successful');
        await qp.page.click('text=Download successful');
        await qp.waitFor(() => qp.invokes.length === 2);
        assert.deepEqual(qp.invokes.map((c) => [c.name, c.args]), [['reveal_download', null], ['reveal_download', null]]);

        await qp.tick(5999);
        assert.equal((await qp.page.evaluate(toasts))[0].opacity, '1');
        await qp.tick(1);
        assert.equal((await qp.page.evaluate(toasts))[0].opacity, '0');
        await qp.tick(500);
        assert.deepEqual(await qp.page.evaluate(toasts), []);
        assert.deepEqual(qp.errors, []);
        await qp.close();
    });

    test('puts a later toast on top of an earlier one and times each on its own', async () => {
        const qp = await openToastPage();
        await qp.page.evaluate(() => quorToast('first'));
        await qp.tick(1000);
        await qp.page.evaluate(() => quorToast('second'));
        const onTop = await qp.page.evaluate(() => {
            const box = [...document.body.children].at(-1).getBoundingClientRect();
            return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2).textContent;
        });
        assert.equal(onTop, 'second');
        await qp.tick(2500);
        assert.deepEqual((await qp.page.evaluate(toasts)).map((t) => t.text), ['second']);
        await qp.tick(1000);
        assert.deepEqual(await qp.page.evaluate(toasts), []);
        await qp.close();
    });

    test('keeps a long message 32px high within 60% of the viewport and renders markup', async () => {
        const qp = await openToastPage({ viewport: { width: 800, height: 600 } });
        await qp.page.evaluate(() => quorToast(`<b>bold</b> ${'long words '.repeat(60)}`));
        const [shown] = await qp.page.evaluate(toasts);
        assert.equal(shown.height, 32);
        // 60% of the 800px viewport for the text, plus 12px of padding on either side
        assert.equal(shown.width, 480 + 24);
        assert.equal(await qp.page.evaluate(() => document.querySelector('b')?.textContent), 'bold');
        await qp.close();
    });

    test('still shows the toast without the page API, and its click does nothing', async () => {
        const qp = await openToastPage({ shell: false });
        await qp.page.evaluate(() => quorToast('no shell', 'reveal_download'));
        await qp.page.click('text=no shell');
        assert.equal((await qp.page.evaluate(toasts)).length, 1);
        assert.deepEqual(qp.errors, []);
        await qp.close();
    });

    test('exists only from DOMContentLoaded on', async () => {
        h.a.serve('/early.html', html('<script>window.early = typeof window.quorToast;</script>'));
        const qp = await h.open(h.a.url('/early.html'), { scripts: ['toast'] });
        assert.equal(await qp.page.evaluate(() => window.early), 'undefined');
        assert.equal(await qp.page.evaluate(() => typeof window.quorToast), 'function');
        await qp.close();
    });
});
