// The harness's own guard: a program of the build that ends badly, or whose sanitizers report,
// fails the test that launched it, in every file, through the closing of its session.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { SANITIZED, startSession } from './harness/index.mjs';

const PROBE = 'quor-fault-probe';

// How closing a session that ran the probe with `args` goes: null when it passed, else the message.
async function closing(args) {
    const session = await startSession();
    const app = session.launch(PROBE, args);
    await app.waitForLine(/^ready$/);
    return session.close().then(() => null, (error) => error.message);
}

describe('closing a session', { concurrency: false }, () => {
    test('passes for a program that ends with status 0 on SIGTERM', async () => {
        assert.equal(await closing(['run']), null);
    });

    for (const [args, expected] of [
        [['exit', '3'], /quor-fault-probe \(pid \d+\) exited with status 3/],
        [['abort'], /quor-fault-probe \(pid \d+\) ended by SIGABRT/],
    ]) {
        test(`fails for a program that ended badly (${args.join(' ')})`, async () => {
            assert.match(await closing(args) ?? 'passed', expected);
        });
    }

    for (const [args, expected] of [
        [['leak'], /wrote a sanitizer report:\n[\s\S]*ERROR: LeakSanitizer: detected memory leaks[\s\S]*drop_a_block/],
        [['undefined'], /wrote a sanitizer report:\n[\s\S]*runtime error: signed integer overflow/],
    ]) {
        test(`fails on a sanitizer report, shown in full (${args[0]})`, { skip: !SANITIZED && 'not a sanitizer build' }, async () => {
            assert.match(await closing(args) ?? 'passed', expected);
        });
    }
});
