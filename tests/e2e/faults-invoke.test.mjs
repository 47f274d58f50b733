// A page that floods the command path: 10,000 calls of window.quorShell.invoke in one loop, in
// the real application (quor-test-faults, tests/documents/faults). Every call settles; a command
// answered in place is answered every time; one run on a worker is answered or refused at once
// with the transport's limit of calls waiting per web view. The application stays up, and its
// memory does not grow with the number of calls.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { MiB, PORT_A, Reports, SANITIZED, page, serveSteps, STEP_SCRIPT, pss, startServer, startSession } from './harness/index.mjs';

const APP = 'quor-test-faults';
const CALLS = 10000;
// Calls waiting for their reply that one web view may have (the GTK transport's limit).
const MAX_WAITING = 256;
const REFUSED = 'Too many commands are waiting for a reply';
// Bounds on the growth of the application's own process (where every call passes through native
// code): a first flood may leave caches and allocator arenas behind, so it gets room; repeating
// the floods must add next to nothing. A leak of even 1 KiB per call would add 20 MiB per repeat.
const FIRST_GROWTH_BOUND = 64 * MiB;
const REPEAT_GROWTH_BOUND = 8 * MiB;

let reports;
let site;
let session;
let app;

let proceed;

// The page floods with an in-place command (clear_dock_badge) and with one that runs on a worker
// (update_theme_mode), twice over, reporting each flood's tally.
const FLOODS = [
    ['in-place-1', 'clear_dock_badge', {}],
    ['worker-1', 'update_theme_mode', { mode: 'light' }],
    ['in-place-2', 'clear_dock_badge', {}],
    ['worker-2', 'update_theme_mode', { mode: 'light' }],
];

before(async () => {
    reports = new Reports();
    site = await startServer(PORT_A, reports);
    proceed = serveSteps(site);
    site.serve('/faults.html', page(`<script>
${STEP_SCRIPT}
async function flood(name, args) {
  const tally = { ok: 0, refused: 0, other: [] };
  const calls = [];
  for (let n = 0; n < ${CALLS}; n += 1) {
    calls.push(window.quorShell.invoke(name, args).then(
      () => { tally.ok += 1; },
      (error) => { if (error === ${JSON.stringify(REFUSED)}) tally.refused += 1; else tally.other.push(String(error)); }));
  }
  await Promise.all(calls);
  tally.other = tally.other.slice(0, 5);
  return tally;
}
(async () => {
  await step('ready', true);
  for (const [report, name, args] of ${JSON.stringify(FLOODS)}) await step(report, await flood(name, args));
})().catch((error) => quorReport('page-error', String(error)));
</script>`));
    session = await startSession();
    app = session.launch(APP);
});

after(async () => {
    try {
        await session?.close();
    } finally {
        await site?.close();
    }
});

describe('a page calling invoke 10,000 times in a loop', { concurrency: false }, () => {
    const memory = {};

    test('gets every call of an in-place command answered, and worker calls answered or refused at the limit', async (t) => {
        await reports.wait('ready', { timeout: 20000 });
        memory.start = await pss(app.pid, 'Pss_Anon');
        t.diagnostic(`at rest: anonymous PSS ${(memory.start / MiB).toFixed(1)} MiB`);
        proceed();
        for (const [report, name] of FLOODS) {
            const tally = (await reports.wait(report, { timeout: 120000 })).value;
            memory[report] = await pss(app.pid, 'Pss_Anon');
            t.diagnostic(`${report} (${name}): ${tally.ok} answered, ${tally.refused} refused; anonymous PSS ${(memory[report] / MiB).toFixed(1)} MiB`);
            assert.deepEqual(tally.other, [], `${report}: no other failure`);
            assert.equal(tally.ok + tally.refused, CALLS, `${report}: every call settled`);
            if (name === 'clear_dock_badge') {
                assert.equal(tally.ok, CALLS, `${report}: an in-place command never waits, so none is refused`);
            } else {
                assert.ok(tally.ok >= MAX_WAITING, `${report}: at least the first ${MAX_WAITING} calls answered, got ${tally.ok}`);
            }
            proceed();
        }
        assert.equal(app.child.exitCode, null, 'the application is still running');
    });

    test('leaves the application\'s memory bounded', { skip: SANITIZED && 'no memory bound holds under AddressSanitizer' }, () => {
        assert.ok(memory['worker-2'], 'the floods ran');
        const first = memory['worker-1'] - memory.start;
        const repeat = memory['worker-2'] - memory['worker-1'];
        assert.ok(first < FIRST_GROWTH_BOUND, `the first floods grew anonymous PSS by ${(first / MiB).toFixed(1)} MiB (bound ${FIRST_GROWTH_BOUND / MiB} MiB)`);
        assert.ok(repeat < REPEAT_GROWTH_BOUND, `repeating them grew anonymous PSS by ${(repeat / MiB).toFixed(1)} MiB (bound ${REPEAT_GROWTH_BOUND / MiB} MiB)`);
    });
});
