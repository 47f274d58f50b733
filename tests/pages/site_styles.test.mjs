import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

// Elements that some sites' rules act on, and a tall page so the root can scroll.
const FIXTURE = html(`
    <div id="app-shell-sidebar"><div id="sidebar-inner">side bar</div></div>
    <div id="masthead-ad">advertisement</div>
    <a id="promo" href="/i/quick_promote_web/1">promote</a>
    <div style="height: 3000px"></div>`);

const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 Chrome/120 Safari/537.36';
const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120 Safari/537.36';
const PLATFORMS = {
    linux: { platform: 'Linux x86_64', userAgentMetadata: 'Linux' },
    mac: { platform: 'MacIntel', userAgentMetadata: 'macOS' },
};

// A page of the app on any host: every address answers with the fixture. The platform the
// browser reports and the user agent text can be set apart, as the configuration can.
async function openOn(url, { platform = 'linux', userAgent = LINUX_UA, ...options } = {}) {
    const qp = await h.open(null, options);
    await qp.context.route(() => true, (route) => route.fulfill({ contentType: 'text/html', body: FIXTURE }));
    const { platform: navigatorPlatform, userAgentMetadata } = PLATFORMS[platform];
    await qp.setUserAgent(userAgent, {
        platform: navigatorPlatform,
        userAgentMetadata: {
            platform: userAgentMetadata, platformVersion: '1', architecture: 'x86', model: '', mobile: false,
        },
    });
    await qp.page.goto(url);
    return qp;
}

// What the styles did to the page.
const observe = (qp) => qp.page.evaluate(() => {
    const sheets = [...document.styleSheets, ...document.adoptedStyleSheets];
    const rules = sheets.flatMap((sheet) => [...sheet.cssRules]);
    const strips = document.querySelectorAll('#quor-top-dom');
    const stripStyle = strips.length ? getComputedStyle(strips[0]) : null;
    return {
        rootScrollbarHidden: rules.some((rule) => rule.selectorText === 'html::-webkit-scrollbar'
            && rule.style.display === 'none' && rule.style.getPropertyPriority('display') === 'important'),
        youtubeRules: getComputedStyle(document.getElementById('masthead-ad')).display === 'none',
        xRules: getComputedStyle(document.getElementById('promo')).display === 'none',
        chatgptImmersiveRules: getComputedStyle(document.getElementById('sidebar-inner')).paddingTop === '24px',
        strips: strips.length,
        strip: stripStyle && [stripStyle.position, stripStyle.top, stripStyle.height, stripStyle.zIndex,
            stripStyle.cursor, stripStyle.backgroundColor],
        stripStyle: !!document.getElementById('quor-top-padding-style')
            || rules.some((rule) => rule.selectorText === '#quor-top-dom'),
    };
});

describe('site styles', () => {
    test('every page hides its root scroll bar; site rules apply on the site and its subdomains only', async () => {
        const cases = [
            // [address, YouTube's rules, X's rules]
            ['https://youtube.com/watch?v=1', true, false],
            ['https://music.youtube.com/', true, false],
            ['https://notyoutube.com/', false, false],
            ['https://youtube.com.example/', false, false],
            ['https://mobile.x.com/home', false, true],
            ['https://box.com/', false, false],
            ['https://example.org/', false, false],
            [h.a.url('/app.html'), false, false],
        ];
        const qp = await openOn('about:blank', { config: { hide_window_decorations: false } });
        for (const [url, youtubeRules, xRules] of cases) {
            await qp.page.goto(url);
            const seen = await observe(qp);
            assert.deepEqual([seen.rootScrollbarHidden, seen.youtubeRules, seen.xRules],
                [true, youtubeRules, xRules], url);
        }
        await qp.close();
    });

    const immersiveCases = [
        { title: 'Linux with hidden decorations: the strip and its look, no site header rules',
            config: { hide_window_decorations: true, hide_title_bar: false }, strip: true, immersive: false },
        { title: 'Linux with decorations: no strip and no strip style, whatever hide_title_bar says',
            config: { hide_window_decorations: false, hide_title_bar: true },
            strip: false, stripStyle: false, immersive: false },
        { title: 'Linux with a configured Mac user agent: the strip and the site header rules',
            userAgent: MAC_UA, config: { hide_window_decorations: true }, strip: true, immersive: true },
        { title: 'macOS with a hidden title bar: the strip and the site header rules',
            platform: 'mac', userAgent: MAC_UA, config: { hide_title_bar: true, hide_window_decorations: false },
            strip: true, immersive: true },
        { title: 'macOS with a title bar: nothing, whatever hide_window_decorations says',
            platform: 'mac', userAgent: MAC_UA, config: { hide_title_bar: false, hide_window_decorations: true },
            strip: false, stripStyle: false, immersive: false },
        { title: 'without the page API: the strip style but no strip',
            shell: false, config: { hide_window_decorations: true }, strip: false, stripStyle: true, immersive: false },
    ];
    for (const { title, strip, stripStyle = strip, immersive, ...options } of immersiveCases) {
        test(title, async () => {
            const qp = await openOn('https://chatgpt.com/c/1', options);
            const seen = await observe(qp);
            assert.deepEqual(
                { strips: seen.strips, stripStyle: seen.stripStyle, immersive: seen.chatgptImmersiveRules },
                { strips: strip ? 1 : 0, stripStyle, immersive });
            if (strip) {
                assert.deepEqual(seen.strip, ['fixed', '0px', '20px', '99999', 'grab', 'rgba(0, 0, 0, 0)']);
            }
            assert.equal(seen.rootScrollbarHidden, true);
            await qp.close();
        });
    }
});

describe('the drag strip', () => {
    test('a primary press drags, a double click drags once and toggles full screen, other buttons do not', async () => {
        const qp = await openOn(h.a.url('/app.html'), { config: { hide_window_decorations: true } });
        await qp.page.evaluate(() => {
            window.pagePresses = [];
            window.addEventListener('mousedown', (event) => pagePresses.push(event.defaultPrevented));
        });
        const steps = [
            ['primary press', () => qp.page.mouse.click(300, 10), [['startDragging', []]]],
            ['secondary press', () => qp.page.mouse.click(300, 10, { button: 'right' }), []],
            ['middle press', () => qp.page.mouse.click(300, 10, { button: 'middle' }), []],
            ['double click', () => qp.page.mouse.dblclick(300, 10),
                [['startDragging', []], ['isFullscreen', []], ['setFullscreen', [true]]]],
            ['touch', () => qp.page.evaluate(() => document.getElementById('quor-top-dom')
                .dispatchEvent(new Event('touchstart'))), [['startDragging', []]]],
            ['press below the strip', () => qp.page.mouse.click(300, 40), []],
        ];
        for (const [name, act, calls] of steps) {
            const before = qp.windowCalls.length;
            await act();
            await qp.flush();
            if (calls.some(([op]) => op === 'setFullscreen')) {
                await qp.waitFor(() => qp.windowCalls.length === before + calls.length);
            }
            assert.deepEqual(qp.windowCalls.slice(before).map((c) => [c.op, c.args]), calls, name);
        }
        // Every press on the strip is kept from focusing or selecting; the one below is not.
        assert.deepEqual(await qp.page.evaluate(() => pagePresses), [true, true, true, true, true, false]);
        await qp.close();
    });

    test('a press on a control under the strip reaches the control; between controls it drags', async () => {
        const path = '/toolbar.html';
        h.a.serve(path, html(`<div style="position: fixed; top: 0; left: 0; display: flex; gap: 40px">
            <button id="file">File</button>
            <span id="menu" role="menuitem">Edit</span>
            <a id="help" href="#help">Help</a>
            <span id="clickable" style="cursor: pointer">Share</span>
            <input id="field" value="search">
            <span id="plain">title</span>
        </div><div style="height: 2000px"></div>`, `<script>
            window.pagePresses = [];
            for (const type of ['mousedown', 'click']) {
                document.addEventListener(type, (event) => pagePresses.push([type, event.target.id]));
            }
        </script>`));
        const qp = await h.open(h.a.url(path), { config: { hide_window_decorations: true } });
        const centreOf = (id) => qp.page.evaluate((id) => {
            const box = document.getElementById(id).getBoundingClientRect();
            return [Math.round(box.left + box.width / 2), Math.round(box.top + Math.min(box.height, 20) / 2)];
        }, id);
        for (const id of ['file', 'menu', 'help', 'clickable', 'field', 'plain']) {
            const [x, y] = await centreOf(id);
            await qp.page.evaluate(() => { window.pagePresses = []; });
            const before = qp.windowCalls.length;
            await qp.page.mouse.click(x, y);
            await qp.flush();
            const drags = qp.windowCalls.slice(before).map((c) => c.op);
            const presses = await qp.page.evaluate(() => pagePresses);
            if (id === 'plain') {
                assert.deepEqual([drags, presses.filter(([, target]) => target === id)], [['startDragging'], []], id);
            } else {
                assert.deepEqual([drags, presses], [[], [['mousedown', id], ['click', id]]], id);
            }
        }
        assert.equal(await qp.page.evaluate(() => document.activeElement.id), 'field');
        await qp.close();
    });

    for (const immersive of [true, false]) {
        test(`a page's own quor-top-dom gets the listeners and no second strip (immersive: ${immersive})`, async () => {
            const path = '/own-strip.html';
            h.a.serve(path, html(
                '<div id="quor-top-dom" style="position: fixed; top: 0; left: 0; width: 100%; height: 30px"></div>'));
            const qp = await h.open(h.a.url(path), { config: { hide_window_decorations: immersive } });
            await qp.page.mouse.click(300, 25);
            await qp.flush();
            assert.deepEqual(qp.windowCalls.map((c) => c.op), ['startDragging']);
            assert.equal(await qp.page.evaluate(() => document.querySelectorAll('#quor-top-dom').length), 1);
            await qp.close();
        });
    }
});
