import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

function menuPage() {
    return html(`
        <p id="text">plain text</p>
        <a id="pdf" href="/docs/manual.pdf">manual</a>
        <a id="page" href="/about">about</a>
        <a id="pictured" href="/about"><img id="inner-img" src="${PIXEL}" width="20" height="20"></a>
        <img id="remote" src="${h.b.url('/pic.png')}" width="20" height="20">
        <div id="bg" style="background-image: url('img/a.png'); width: 20px; height: 20px"><span id="bg-child">x</span></div>
        <div id="bg-relative" style="background-image: url(//other.org/b.png); width: 20px; height: 20px"></div>
        <video id="video" preload="none" width="20" height="20"><source src="${h.b.url('/clip.mp4')}"></video>
        <div style="height: 2000px"></div>
        <a id="corner" href="/about" style="position: fixed; right: 0; bottom: 0">corner</a>
    `, `<script>
        window.copied = [];
        // A drawing app's own menu takes Escape before it reaches the document.
        document.addEventListener('keydown', (event) => {
            if (window.stopEscape && event.key === 'Escape') event.stopPropagation();
        }, true);
        Object.defineProperty(navigator, 'clipboard', {
            value: { writeText: (text) => { copied.push(text); return Promise.resolve(); } },
        });
        // The native road: a hidden link clicked, or, for a download close behind another, a
        // hidden frame on the address marked as a download.
        window.hiddenClicks = [];
        document.addEventListener('click', (event) => {
            const a = event.target;
            if (a.tagName === 'A' && a.style.display === 'none') hiddenClicks.push(a.href.replace(/#quor-download.*$/, ''));
        }, true);
        new MutationObserver((changes) => {
            for (const change of changes) for (const node of change.addedNodes) {
                if (node.tagName === 'IFRAME' && node.style.display === 'none') hiddenClicks.push(node.src.replace(/#quor-download.*$/, ''));
            }
        }).observe(document.documentElement, { childList: true });
    </script>`);
}

async function openMenuPage(options = {}) {
    h.a.serve('/menu.html', menuPage());
    return h.open(h.a.url('/menu.html'), { viewport: { width: 800, height: 600 }, ...options });
}

const menuState = (qp) => qp.page.evaluate(() => {
    const menu = document.getElementById('quor-context-menu');
    if (!menu) return null;
    return {
        visible: menu.style.display !== 'none',
        items: [...menu.children].map((item) => item.textContent),
        count: document.querySelectorAll('#quor-context-menu').length,
    };
});

async function chooseItem(qp, text) {
    await qp.page.locator('#quor-context-menu div', { hasText: text }).click();
}

describe('context menu', () => {
    test('items for a link to a PDF, a plain link, a picture and a picture inside a link', async () => {
        const qp = await openMenuPage();
        const cases = [
            ['#pdf', ['Download File', 'Copy Address', 'Open in Browser']],
            ['#page', ['Copy Address', 'Open in Browser']],
            ['#remote', ['Download Image', 'Copy Address', 'Open in Browser']],
            ['#inner-img', ['Download Image', 'Copy Address', 'Open in Browser']],
            ['#bg-child', ['Download Image', 'Copy Address', 'Open in Browser']],
            ['#video', ['Download Video', 'Copy Address', 'Open in Browser']],
        ];
        for (const [selector, items] of cases) {
            await qp.page.click(selector, { button: 'right' });
            assert.deepEqual(await menuState(qp), { visible: true, items, count: 1 }, selector);
            await qp.page.keyboard.press('Escape');
        }
        await qp.close();
    });

    test('a right click on plain text keeps the view\'s menu and leaves an open menu in place', async () => {
        const qp = await openMenuPage();
        await qp.page.click('#text', { button: 'right' });
        assert.equal(await menuState(qp), null);
        const prevented = await qp.page.evaluate(() => {
            const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
            return !document.getElementById('text').dispatchEvent(event);
        });
        assert.equal(prevented, false);
        await qp.page.click('#page', { button: 'right' });
        await qp.page.click('#text', { button: 'right' });
        assert.equal((await menuState(qp)).visible, true);
        await qp.close();
    });

    test('Chinese texts follow the browser language', async () => {
        const qp = await openMenuPage({ locale: 'zh-TW' });
        await qp.page.click('#remote', { button: 'right' });
        assert.deepEqual((await menuState(qp)).items, ['下载图片', '复制地址', '浏览器打开']);
        await qp.page.click('#pdf', { button: 'right' });
        assert.equal((await menuState(qp)).items[0], '下载文件');
        await qp.close();
    });

    test('the palette follows the colour scheme at each showing', async () => {
        const qp = await openMenuPage({ colorScheme: 'dark' });
        const colours = () => qp.page.evaluate(() => {
            const style = document.getElementById('quor-context-menu').style;
            return [style.background, style.color];
        });
        await qp.page.click('#page', { button: 'right' });
        assert.deepEqual(await colours(), ['rgb(45, 45, 45)', 'rgb(255, 255, 255)']);
        await qp.page.emulateMedia({ colorScheme: 'light' });
        // The open menu's corner lies under the pointer: a click elsewhere hides it first.
        await qp.page.mouse.click(5, 5);
        await qp.page.click('#page', { button: 'right' });
        assert.deepEqual(await colours(), ['rgb(255, 255, 255)', 'rgb(51, 51, 51)']);
        await qp.close();
    });

    test('near the right and bottom edges the menu opens to the left and above', async () => {
        const qp = await openMenuPage();
        const box = await qp.page.locator('#corner').boundingBox();
        const x = Math.floor(box.x + box.width - 2);
        const y = Math.floor(box.y + box.height - 2);
        await qp.page.mouse.click(x, y, { button: 'right' });
        const placed = await qp.page.evaluate(() => {
            const r = document.getElementById('quor-context-menu').getBoundingClientRect();
            return { right: r.right, bottom: r.bottom };
        });
        assert.deepEqual(placed, { right: x, bottom: y });
        await qp.page.mouse.click(10, 10, { button: 'right' }); // on nothing: the old menu stays
        await qp.page.click('#page', { button: 'right' });
        const box2 = await qp.page.locator('#page').boundingBox();
        const left = await qp.page.evaluate(() => document.getElementById('quor-context-menu').getBoundingClientRect().left);
        assert.ok(Math.abs(left - (box2.x + box2.width / 2)) <= 1);
        await qp.close();
    });

    test('Escape, a click elsewhere and choosing an item hide the menu', async () => {
        const qp = await openMenuPage();
        for (const stopEscape of [false, true]) {
            await qp.page.evaluate((stop) => { window.stopEscape = stop; }, stopEscape);
            await qp.page.click('#page', { button: 'right' });
            await qp.page.keyboard.press('Escape');
            assert.equal((await menuState(qp)).visible, false, `page stops Escape: ${stopEscape}`);
        }
        await qp.page.click('#page', { button: 'right' });
        await qp.page.click('#text');
        assert.equal((await menuState(qp)).visible, false);
        await qp.page.click('#page', { button: 'right' });
        await chooseItem(qp, 'Copy Address');
        assert.equal((await menuState(qp)).visible, false);
        assert.deepEqual(await qp.page.evaluate(() => window.copied), [h.a.url('/about')]);
        await qp.close();
    });

    test('the items act: download roads, copying and opening in the browser', async () => {
        const qp = await openMenuPage();
        const steps = [
            // [element, item, hidden anchor clicks, invokes]
            ['#inner-img', 'Download Image', [PIXEL], []],
            ['#remote', 'Download Image', [], [['download_file', h.b.url('/pic.png')]]],
            ['#bg', 'Download Image', [h.a.url('/img/a.png')], []],
            ['#bg-relative', 'Download Image', [], [['download_file', 'http://other.org/b.png']]],
            ['#video', 'Download Video', [], [['download_file', h.b.url('/clip.mp4')]]],
            ['#pdf', 'Download File', [h.a.url('/docs/manual.pdf')], []],
            ['#remote', 'Open in Browser', [], [['plugin:shell|open', h.b.url('/pic.png')]]],
        ];
        for (const [selector, item, anchors, invokes] of steps) {
            qp.invokes.length = 0;
            await qp.page.evaluate(() => { window.hiddenClicks = []; });
            await qp.page.click(selector, { button: 'right' });
            await chooseItem(qp, item);
            await qp.flush();
            const message = `${item} on ${selector}`;
            assert.deepEqual(await qp.page.evaluate(() => window.hiddenClicks), anchors, message);
            assert.deepEqual(qp.invokes.map((c) => [c.name, c.args.params ? c.args.params.url : c.args.path]), invokes, message);
        }
        const named = await qp.page.evaluate(() => window[Symbol.for('quor.internals')].getFilenameFromUrl(document.getElementById('video').currentSrc));
        assert.equal(named, 'clip.mp4');
        await qp.close();
    });
});
