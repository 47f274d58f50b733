// A command request whose arguments nest far deeper than any real call, in the real application
// (quor-test-faults, tests/documents/faults): the page's promise settles with an error instead of
// waiting for ever, and the command path keeps answering.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { page, siteAndSessions } from './harness/index.mjs';

const fixture = siteAndSessions();

describe('a deeply nested command request', () => {
    test('is answered with an error, and the next call is answered as usual', async () => {
        fixture.site.serve('/faults.html', page(`<script>
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
(async () => {
  let deep = 'bottom';
  for (let level = 0; level < 60000; level += 1) deep = [deep];
  quorReport('deep', await settle(window.quorShell.invoke('update_theme_mode', { mode: deep })));
  quorReport('after', await settle(window.quorShell.invoke('update_theme_mode', { mode: 'dark' })));
})();
</script>`));
        const session = await fixture.startSession();
        session.launch('quor-test-faults');

        const deep = (await fixture.reports.wait('deep', { timeout: 30000 })).value;
        assert.equal(deep.ok, false);
        assert.match(deep.error, /./);
        assert.deepEqual((await fixture.reports.wait('after', { timeout: 30000 })).value, { ok: true, value: null });
    });
});
