// Calls too large to take, in the real application (quor-test-faults, tests/documents/faults): a
// call of a command its page may not use is refused before its arguments are read, so 30 MiB of
// them cost the application no more than the text itself; a call whose arguments are over what
// a call may hold is answered, with a refusal, whatever its size; the command path works on.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';

import { MiB, PORT_A, Reports, SANITIZED, page, serveSteps, STEP_SCRIPT, reportOf, startServer, startSession } from './harness/index.mjs';

const APP = 'quor-test-faults';
const UNKNOWN_MIB = 30;
const OVERSIZED_MIB = 200;
// The most a call may hold (the GTK application's argument budget).
const BUDGET_MIB = 64;
// Read into a JSON tree, 30 MiB of small values ("[0,0,...]") take ten times their text; the text
// alone, in the engine's message and in our copy of it, stays well under this.
const UNKNOWN_GROWTH_BOUND = 160 * MiB;

let reports;
let site;
let session;
let app;

let proceed;

// The peak resident size of a process so far: a bound on it holds for every moment in between.
async function peakResident(pid) {
    const status = await fs.readFile(`/proc/${pid}/status`, 'utf8');
    return Number(/^VmHWM:\s+(\d+) kB$/m.exec(status)[1]) * 1024;
}

before(async () => {
    reports = new Reports();
    site = await startServer(PORT_A, reports);
    proceed = serveSteps(site);
    site.serve('/faults.html', page(`<script>
${STEP_SCRIPT}
const settle = (name, args) => window.quorShell.invoke(name, args).then(
  (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
(async () => {
  await step('ready', true);
  await step('unknown', await settle('no_such_command', new Array(${UNKNOWN_MIB} * 1024 * 1024 / 2).fill(0)));
  await step('oversized', await settle('update_theme_mode', { mode: 'light', data: 'x'.repeat(${OVERSIZED_MIB} * 1024 * 1024) }));
  await step('after', await settle('clear_dock_badge', {}));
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

describe('a page calling with arguments too large to take', { concurrency: false }, () => {
    test(`has a ${UNKNOWN_MIB} MiB call of a command it may not use refused before the arguments are read`, async (t) => {
        await reportOf(reports, app, 'ready', 20000);
        const before = await peakResident(app.pid);
        proceed();
        const unknown = await reportOf(reports, app, 'unknown', 60000);
        const growth = (await peakResident(app.pid)) - before;
        t.diagnostic(`peak resident size grew by ${(growth / MiB).toFixed(1)} MiB`);
        assert.deepEqual(unknown, { ok: false, error: 'Command no_such_command not allowed by ACL' });
        if (!SANITIZED) {
            assert.ok(growth < UNKNOWN_GROWTH_BOUND, `peak grew by ${(growth / MiB).toFixed(1)} MiB (bound ${UNKNOWN_GROWTH_BOUND / MiB} MiB)`);
        }
    });

    test(`answers a ${OVERSIZED_MIB} MiB call with a refusal, and the next call as usual`, async () => {
        proceed();
        const oversized = await reportOf(reports, app, 'oversized', 120000);
        assert.equal(oversized.ok, false);
        assert.match(oversized.error, new RegExp(`^Command update_theme_mode refused: its arguments \\(${OVERSIZED_MIB}\\.\\d MiB\\) are over the ${BUDGET_MIB} MiB a call may hold$`));
        proceed();
        assert.equal((await reportOf(reports, app, 'after', 20000)).ok, true, 'the next call is answered');
        assert.equal(app.child.exitCode, null, 'the application is still running');
    });
});
