import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { fileURLToPath } from 'node:url';
import { html, startHarness, test } from './harness/index.mjs';

const FIXTURE_INJECT = fileURLToPath(new URL('./fixtures/inject', import.meta.url));

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

describe('the page-test harness', () => {
    test('installs the configuration and records invokes with the answers the test chose', async () => {
        h.a.serve('/smoke.html', html('<p>smoke</p>'));
        const qp = await h.open(h.a.url('/smoke.html'), {
            config: { zoom: 130 },
            answers: { ok_command: { value: 7 }, failing: { error: 'boom' }, download_file: 'refuse' },
        });
        const results = await qp.page.evaluate(async () => {
            const settle = (p) => p.then((v) => ['ok', v], (e) => ['err', e]);
            return {
                zoom: window.quorConfig.zoom,
                url: window.quorConfig.url,
                native: window.quorNativeDownloads,
                ok: await settle(window.quorShell.invoke('ok_command', { a: 1 })),
                failing: await settle(window.quorShell.invoke('failing')),
                refused: await settle(window.quorShell.invoke('download_file', { params: {} })),
                fullscreen: await window.quorShell.currentWindow.setFullscreen(true)
                    .then(() => window.quorShell.currentWindow.isFullscreen()),
                logged: console.error('[Quor] a line', 42),
            };
        });
        assert.deepEqual(results, {
            zoom: 130, url: h.a.origin, native: true,
            ok: ['ok', 7], failing: ['err', 'boom'],
            refused: ['err', 'Command download_file not allowed by ACL'],
            fullscreen: true, logged: undefined,
        });
        assert.deepEqual(qp.windowCalls.map((c) => [c.op, c.args]), [['setFullscreen', [true]], ['isFullscreen', []]]);
        assert.ok(qp.console.some((l) => l.type === 'error' && l.text === '[Quor] a line 42' && l.origin === h.a.origin));
        // The configured zoom of 130 is also applied at DOMContentLoaded (set_zoom).
        assert.deepEqual(qp.invokes.filter((c) => c.name !== 'set_zoom').map((c) => [c.name, c.args]),
            [['ok_command', { a: 1 }], ['failing', null], ['download_file', { params: {} }]]);
        await qp.close();
    });

    test('runs top-frame scripts in the top frame only, in order, each in its own closure', async () => {
        h.b.serve('/inner.html', html('<p>inner</p>'));
        h.a.serve('/outer.html', html(`<iframe src="${h.b.url('/inner.html')}"></iframe>`));
        const qp = await h.open(h.a.url('/outer.html'), { injectDir: FIXTURE_INJECT });
        const probe = () => {
            const shared = window[Symbol.for('quor.internals')];
            return [typeof window.quorConfig, typeof window.quorShell, typeof fixtureAllFrames,
                shared.fixtureAllFrames, shared.fixtureTopOnly, typeof shared.fixtureSeenByLastScript];
        };
        assert.deepEqual(await qp.page.evaluate(probe), ['object', 'object', 'undefined', 'all', 'top', 'object']);
        assert.deepEqual(await qp.page.frames()[1].evaluate(probe),
            ['object', 'undefined', 'undefined', 'all', undefined, 'undefined']);
        // the last top-frame script saw the shared names of the all-frames one, the earlier top one
        // and both fragments, which share one closure, but none of their own names
        assert.deepEqual(await qp.page.evaluate(() => window[Symbol.for('quor.internals')].fixtureSeenByLastScript),
            ['undefined', 'all', 'top', '10,20']);
        assert.deepEqual(qp.installed, ['link_helpers', 'toast', 'page_events', 'theme_observer']);
        assert.deepEqual(qp.errors, []);
        await qp.close();
    });

    test('removes the shell and fakes the clock when asked', async () => {
        h.a.serve('/clock.html', html('<p>clock</p>'));
        const qp = await h.open(h.a.url('/clock.html'), { shell: false, clock: '2024-05-06T07:08:09.123Z' });
        assert.equal(await qp.page.evaluate(() => typeof window.quorShell), 'undefined');
        assert.equal(await qp.page.evaluate(() => new Date().toISOString()), '2024-05-06T07:08:09.123Z');
        await qp.page.evaluate(() => { window.fired = []; setTimeout(() => window.fired.push(Date.now()), 500); });
        await qp.tick(499);
        assert.deepEqual(await qp.page.evaluate(() => window.fired), []);
        await qp.tick(1);
        assert.deepEqual(await qp.page.evaluate(() => window.fired), [Date.parse('2024-05-06T07:08:09.623Z')]);
        await qp.close();
    });

    test('a page a failed case never closed neither answers nor records for the next page', async () => {
        h.a.serve('/left.html', html('<p>left open</p>'));
        const left = await h.open(h.a.url('/left.html'), { answers: { probe: 'refuse' } });
        const qp = await h.open(h.a.url('/left.html'), { answers: { probe: { value: 'mine' } } });
        assert.equal(await qp.page.evaluate(() => window.quorShell.invoke('probe')), 'mine');
        assert.deepEqual([left.invokes.length, qp.invokes.map((c) => c.name)], [0, ['probe']]);
        await qp.close();
        await left.close();
    });
});
