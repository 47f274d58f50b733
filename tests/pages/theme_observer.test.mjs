import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const reports = (qp) => qp.invokes.filter((c) => c.name === 'update_theme_mode').map((c) => c.args.mode);

async function openThemed(rootAttributes, options = {}) {
    const path = `/theme-${Math.random().toString(36).slice(2)}.html`;
    h.a.serve(path, `<!doctype html><html ${rootAttributes}><head></head><body><p>page</p></body></html>`);
    return h.open(h.a.url(path), { clock: Date.UTC(2026, 5, 1), scripts: ['theme_observer'], ...options });
}

// Set the markers of root and body in one go, letting the observer see the mutations.
const setMarkers = (qp, markers) => qp.page.evaluate(async ({ root, body }) => {
    for (const [element, attributes] of [[document.documentElement, root], [document.body, body]]) {
        for (const name of ['class', 'data-theme', 'style']) element.removeAttribute(name);
        for (const [name, value] of Object.entries(attributes ?? {})) element.setAttribute(name, value);
    }
    await Promise.resolve();
}, markers);

describe('theme reporting', () => {
    test('a dark root is reported 500 ms after the page loaded; a failing command stays quiet', async () => {
        const qp = await openThemed('class="dark"', { answers: { update_theme_mode: { error: 'no window' } } });
        await qp.tick(499);
        assert.deepEqual(reports(qp), []);
        await qp.tick(1);
        await qp.waitFor(() => reports(qp).length === 1);
        assert.deepEqual(reports(qp), ['dark']);
        await qp.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        assert.deepEqual(qp.errors, []);
        await qp.close();
    });

    test('markers of root and body decide the theme, dark before light, exact names and values only', async () => {
        const qp = await openThemed('');
        await qp.tick(500);
        const cases = [
            [{ root: { class: 'app dark' } }, 'dark'],
            [{ body: { class: 'light' } }, 'light'],
            [{ root: { 'data-theme': 'dark' } }, 'dark'],
            [{ body: { 'data-theme': 'light' } }, 'light'],
            [{ root: { style: 'color-scheme: dark' } }, 'dark'],
            [{ root: { style: 'color-scheme: light' } }, 'light'],
            [{ root: { class: 'light' }, body: { 'data-theme': 'dark' } }, 'dark'],
            [{ root: { 'data-theme': 'light', style: 'color-scheme: dark' } }, 'dark'],
            [{ root: { class: 'dark-mode' } }, null],
            [{ root: { 'data-theme': 'Dark' } }, null],
            [{ root: { style: 'color-scheme: light dark' } }, null],
            [{ body: { style: 'color-scheme: dark' } }, null],
            [{ root: { class: 'lightbox' }, body: { 'data-theme': 'night' } }, null],
            [{}, null],
        ];
        for (const [markers, expected] of cases) {
            const before = reports(qp).length;
            await setMarkers(qp, markers);
            await qp.tick(200);
            await qp.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
            assert.deepEqual(reports(qp).slice(before), expected ? [expected] : [], JSON.stringify(markers));
        }
        await qp.close();
    });

    test('many changes of the root style in a row give one report, 200 ms after the last', async () => {
        const qp = await openThemed('class="light"');
        await qp.tick(500);
        await qp.waitFor(() => reports(qp).length === 1);
        for (let i = 0; i < 5; i += 1) {
            await qp.page.evaluate(async (n) => {
                document.documentElement.style.setProperty('--step', String(n));
                await Promise.resolve();
            }, i);
            await qp.tick(150);
        }
        await qp.tick(49);
        assert.deepEqual(reports(qp), ['light']);
        await qp.tick(1);
        await qp.waitFor(() => reports(qp).length === 2);
        await qp.tick(1000);
        assert.deepEqual(reports(qp), ['light', 'light']);
        await qp.close();
    });

    test('a change of the system colour scheme reports at once', async () => {
        const qp = await openThemed('data-theme="dark"', { colorScheme: 'light' });
        await qp.page.emulateMedia({ colorScheme: 'dark' });
        await qp.waitFor(() => reports(qp).length === 1);
        assert.deepEqual(reports(qp), ['dark']);
        await qp.close();
    });

    test('without markers the background the user sees decides, reported when it changes', async () => {
        const path = '/drawing.html';
        // A drawing app: a white body under a full-view container whose class sets its theme, and a
        // dark side bar that must not outvote the canvas.
        h.a.serve(path, html(`<div id="app" class="theme--dark">
                <aside style="position: fixed; left: 0; top: 0; width: 20%; height: 100%; background: #111"></aside>
                <button id="toggle" style="position: fixed; right: 0; bottom: 0">theme</button></div>`,
        `<style>
            body { background: #fff; margin: 0 }
            #app { position: fixed; inset: 0; background: #f8f9fa }
            #app.theme--dark { background: rgb(18, 18, 18) }
        </style><script>
            document.addEventListener('click', (event) => {
                if (event.target.id === 'toggle') document.getElementById('app').classList.toggle('theme--dark');
            });
        </script>`));
        const qp = await h.open(h.a.url(path), { clock: Date.UTC(2026, 5, 1), scripts: ['theme_observer'] });
        await qp.tick(500);
        await qp.waitFor(() => reports(qp).length === 1);
        const steps = [
            ['the toggle makes it light', () => qp.page.click('#toggle'), ['dark', 'light']],
            ['a click that changes nothing', () => qp.page.click('aside'), ['dark', 'light']],
            ['a marker speaks before the background', () => setMarkers(qp, { root: { class: 'dark' } }),
                ['dark', 'light', 'dark']],
            ['the marker gone, the background again', () => setMarkers(qp, {}), ['dark', 'light', 'dark', 'light']],
        ];
        for (const [name, act, expected] of steps) {
            await act();
            await qp.tick(200);
            await qp.flush();
            assert.deepEqual(reports(qp), expected, name);
        }
        await qp.close();
    });

    test('a page without markers or a background of its own never reports', async () => {
        const qp = await openThemed('class="theme-auto"');
        await qp.page.emulateMedia({ colorScheme: 'dark' });
        await setMarkers(qp, { root: { class: 'still-none' } });
        await qp.tick(5000);
        await qp.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        assert.deepEqual(reports(qp), []);
        await qp.close();
    });
});
