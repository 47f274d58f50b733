// download_file under load and against misbehaving servers, in the real application
// (quor-test-faults, tests/documents/faults): many downloads of one file name at once, a server
// that hangs up in the middle of the body, a redirect loop, and a body of 4 GiB.
//
// Each test serves its own start page, which runs the downloads itself and reports their outcomes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { MiB, page, pss, reportOf, sampleMemory, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APP = 'quor-test-faults';
const GiB = 1024 * MiB;

const fixture = siteAndSessions({ secondSite: true });
let app;

// Launches the application on a start page that runs `script` (an async function body) with
// `download(url, filename)` at hand, which settles to {ok: true} or {ok: false, error}.
async function launchRunning(script) {
    fixture.site.serve('/faults.html', page(`<script>
const download = (url, filename) => window.quorShell.invoke('download_file', { params: {
    url, filename, language: 'en-US', user_agent: navigator.userAgent, page_url: location.href } })
  .then(() => ({ ok: true }), (error) => ({ ok: false, error: String(error) }));
quorReport('started', location.href);
(async () => { ${script} })().catch((error) => quorReport('page-error', String(error)));
</script>`));
    app = (await fixture.startSession()).launch(APP);
    return app;
}

const outcomeOf = (name, timeout) => reportOf(fixture.reports, app, name, timeout);

const sha256 = (buffer) => crypto.createHash('sha256').update(buffer).digest('hex');
const listDownloads = async () => (await fs.readdir(fixture.session.downloads)).sort();

describe('download_file under load', { concurrency: false }, () => {
    test('twenty downloads of one file name at once each land complete in a file of their own', async () => {
        const COUNT = 20;
        const bodies = Array.from({ length: COUNT }, (_, n) => Buffer.concat([
            Buffer.from(`body ${n}\n`), crypto.randomBytes(256 * 1024),
        ]));
        // Half the body at once, the rest a moment later: the downloads that run together all
        // hold their files open while the others look for a free name.
        fixture.siteB.serve('/files/same.bin', (request, response) => {
            const body = bodies[Number(new URL(request.url, fixture.siteB.origin).searchParams.get('n'))];
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
            response.write(body.subarray(0, body.length / 2));
            setTimeout(() => response.end(body.subarray(body.length / 2)), 100);
        });
        await launchRunning(`
const calls = [];
for (let n = 0; n < ${COUNT}; n += 1) {
  calls.push(download(${JSON.stringify(fixture.siteB.url('/files/same.bin'))} + '?n=' + n, 'same.bin')
    .then((outcome) => { quorReport('settled', n); return outcome; }));
}
quorReport('twenty', await Promise.all(calls));`);

        const outcomes = await outcomeOf('twenty', 60000);
        assert.deepEqual(outcomes, Array(COUNT).fill({ ok: true }));
        const expectedNames = ['same.bin', ...Array.from({ length: COUNT - 1 }, (_, n) => `same-${n + 1}.bin`)].sort();
        const names = await listDownloads();
        assert.deepEqual(names, expectedNames);
        const saved = await Promise.all(names.map(async (name) => sha256(await fs.readFile(path.join(fixture.session.downloads, name)))));
        assert.deepEqual(saved.sort(), bodies.map(sha256).sort(), 'every body exactly once, none cut or mixed');
    });
});

describe('names in the download folder', { concurrency: false }, () => {
    test('three web-view downloads of one name keep their own files, and a dangling link is never written through', async () => {
        // The page's one request for /ready is answered once the link is in place.
        let linked;
        const ready = new Promise((resolve) => { linked = resolve; });
        fixture.site.serve('/ready', (request, response) => ready.then(() => response.end('yes')));
        fixture.siteB.serve('/files/linked.txt', { body: 'command beside the link' });
        // Three responses the web view saves under one name, held until all three have started.
        const twins = [];
        fixture.site.serve('/twin', (request, response) => {
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment; filename="twin.txt"' });
            twins.push([response, new URL(request.url, fixture.site.origin).searchParams.get('body')]);
            if (twins.length === 3) for (const [held, body] of twins) held.end(body);
        });
        await launchRunning(`
await fetch('/ready');
const save = (body, name) => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([body]));
  link.download = name;
  document.body.appendChild(link);
  link.click();
};
for (const body of ['one', 'two', 'three']) {
  const frame = document.createElement('iframe');
  frame.src = '/twin?body=' + body;
  document.body.appendChild(frame);
}
save('web view beside the link', 'link.txt');
quorReport('command', await download(${JSON.stringify(fixture.siteB.url('/files/linked.txt'))}, 'link.txt'));`);
        const target = path.join(fixture.session.root, 'outside.txt');
        await fs.mkdir(fixture.session.downloads, { recursive: true });
        await fs.symlink(target, path.join(fixture.session.downloads, 'link.txt'));
        linked();

        assert.deepEqual(await outcomeOf('command', 30000), { ok: true });
        const contents = async (names) => (await Promise.all(names.map((name) =>
            fs.readFile(path.join(fixture.session.downloads, name), 'utf8').catch(() => '')))).sort();
        const twinNames = ['twin.txt', 'twin-1.txt', 'twin-2.txt'];
        await waitFor(async () => (await contents(twinNames)).join() === 'one,three,two', 'three twins with their own bodies')
            .catch(async (error) => {
                error.message += `\nfolder: ${await listDownloads()}\ncontents: ${await contents(twinNames)}\nstderr:\n${app.stderr.join('\n')}`;
                throw error;
            });
        const beside = ['link-1.txt', 'link-2.txt'];
        await waitFor(async () => (await contents(beside)).join() === 'command beside the link,web view beside the link', 'both files beside the link');
        assert.deepEqual(await listDownloads(), ['link-1.txt', 'link-2.txt', 'link.txt', ...twinNames].sort());
        assert.equal(await fs.readlink(path.join(fixture.session.downloads, 'link.txt')), target);
        await assert.rejects(fs.stat(target), 'nothing was written where the link points');
    });
});

describe('download_file against a misbehaving server', { concurrency: false }, () => {
    test('a connection dropped in the middle of the body fails the download and leaves no file', async () => {
        const PART = 256 * 1024;
        // A body announced by its length, and a chunked one: both end early when the server
        // hangs up, once the partial file has been seen on disk.
        const cases = [
            { name: 'sized.bin', headers: { 'content-length': 4 * PART } },
            { name: 'chunked.bin', headers: {} },
        ];
        for (const { name, headers } of cases) {
            fixture.siteB.serve(`/files/${name}`, (request, response) => {
                response.writeHead(200, { 'content-type': 'application/octet-stream', ...headers });
                response.write(crypto.randomBytes(PART));
                waitFor(async () => (await fs.stat(path.join(fixture.session.downloads, name)).catch(() => ({ size: 0 }))).size >= PART,
                    `the partial ${name}`, { interval: 20 })
                    .finally(() => response.socket.destroy());
            });
        }
        fixture.siteB.serve('/files/after.bin', { body: 'after the failures' });
        await launchRunning(`
const outcomes = {};
for (const name of ${JSON.stringify(cases.map((c) => c.name))}) outcomes[name] = await download(${JSON.stringify(fixture.siteB.url('/files/'))} + name, name);
outcomes['after.bin'] = await download(${JSON.stringify(fixture.siteB.url('/files/after.bin'))}, 'after.bin');
quorReport('dropped', outcomes);`);

        const outcomes = await outcomeOf('dropped', 30000);
        for (const { name } of cases) {
            assert.equal(outcomes[name].ok, false, name);
            assert.match(outcomes[name].error, /^Failed to get chunk: ./, name);
        }
        assert.deepEqual(outcomes['after.bin'], { ok: true }, 'the application still downloads');
        assert.deepEqual(await listDownloads(), ['after.bin'], 'no partial file left behind');
        assert.equal(app.child.exitCode, null);
    });

    test('a failure after the download folder was swapped for a link removes the partial file where it was made, nothing where the link leads', async () => {
        const PART = 256 * 1024;
        const folder = () => fixture.session.downloads;
        const moved = () => `${folder()}.real`;
        const elsewhere = () => path.join(fixture.session.root, 'elsewhere');
        // Once the partial file is on disk, the folder is renamed and a link to another folder,
        // holding a file of the same name, takes its place; then the server hangs up.
        fixture.siteB.serve('/files/swapped.bin', (request, response) => {
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': 4 * PART });
            response.write(crypto.randomBytes(PART));
            waitFor(async () => (await fs.stat(path.join(folder(), 'swapped.bin')).catch(() => ({ size: 0 }))).size >= PART,
                'the partial swapped.bin', { interval: 20 })
                .then(async () => {
                    await fs.mkdir(elsewhere(), { recursive: true });
                    await fs.writeFile(path.join(elsewhere(), 'swapped.bin'), 'not the application\'s');
                    await fs.rename(folder(), moved());
                    await fs.symlink(elsewhere(), folder());
                })
                .finally(() => response.socket.destroy());
        });
        await launchRunning(`
quorReport('swapped', await download(${JSON.stringify(fixture.siteB.url('/files/swapped.bin'))}, 'swapped.bin'));`);

        const outcome = await outcomeOf('swapped', 30000);
        assert.equal(outcome.ok, false);
        assert.match(outcome.error, /^Failed to get chunk: ./);
        assert.deepEqual(await fs.readdir(moved()), [], 'the partial file went from the folder it was made in');
        assert.equal(await fs.readFile(path.join(elsewhere(), 'swapped.bin'), 'utf8'), 'not the application\'s');
    });

    test('a redirect loop fails after the redirect limit without requesting more', async () => {
        // A URL that redirects to itself, and two that redirect to each other by relative paths.
        fixture.siteB.serve('/loop', (request, response) => {
            response.writeHead(302, { location: fixture.siteB.url('/loop') });
            response.end();
        });
        for (const [from, to] of [['/ping', 'pong'], ['/pong', 'ping']]) {
            fixture.siteB.serve(from, (request, response) => {
                response.writeHead(307, { location: to });
                response.end();
            });
        }
        await launchRunning(`
quorReport('loops', [
  await download(${JSON.stringify(fixture.siteB.url('/loop'))}, 'loop.bin'),
  await download(${JSON.stringify(fixture.siteB.url('/ping'))}, 'ping.bin'),
]);`);

        const outcomes = await outcomeOf('loops', 30000);
        assert.deepEqual(outcomes, Array(2).fill({ ok: false, error: 'Download exceeded 10 redirects' }));
        // Ten redirects followed: eleven requests per download.
        const count = (name) => fixture.siteB.paths().filter((p) => p === name).length;
        assert.equal(count('/loop'), 11);
        assert.equal(count('/ping') + count('/pong'), 11);
        assert.deepEqual(await listDownloads(), []);
    });
});

describe('download_file of a very large body', { concurrency: false }, () => {
    // The body goes to disk chunk by chunk, so the application's memory must not follow the file
    // size. The bound is generous (a few receive buffers plus allocator slack stay far below it)
    // yet a sixteenth of the body: holding any real part of the body in memory breaks it.
    const SIZE = 4 * GiB;
    const GROWTH_BOUND = 256 * MiB;
    const BLOCK = MiB;

    // Each block starts with its own number, so a block written twice, lost or out of order shows.
    const block = Buffer.alloc(BLOCK, 0x5a);
    const stamped = (n) => {
        const copy = Buffer.from(block);
        copy.writeBigUInt64BE(BigInt(n), 0);
        return copy;
    };

    test('a 4 GiB body is saved whole while the application\'s memory stays flat', async (t) => {
        const { stdout } = await run('df', ['--output=avail', '-B1', os.tmpdir()]);
        const free = Number(stdout.trim().split('\n').pop());
        if (free < 10 * GiB) {
            t.skip(`needs 10 GiB of free disk space for the 4 GiB file, ${(free / GiB).toFixed(1)} GiB free`);
            return;
        }
        fixture.siteB.serve('/files/huge.bin', (request, response) => {
            response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': SIZE });
            let n = 0;
            const pump = () => {
                while (n < SIZE / BLOCK) {
                    if (!response.write(stamped(n++))) {
                        response.once('drain', pump);
                        return;
                    }
                }
                response.end();
            };
            pump();
        });
        // The page waits at /go until the application's memory at rest has been taken.
        let go;
        const released = new Promise((resolve) => { go = resolve; });
        fixture.site.serve('/go', (request, response) => released.then(() => response.end('go')));
        await launchRunning(`
quorReport('loaded', true);
await fetch('/go');
quorReport('huge', await download(${JSON.stringify(fixture.siteB.url('/files/huge.bin'))}, 'huge.bin'));`);

        await fixture.reports.wait('loaded');
        const before = await pss(app.pid);
        const sampler = sampleMemory(app.pid);
        const started = Date.now();
        go();
        const outcome = await outcomeOf('huge', 300000);
        const seconds = (Date.now() - started) / 1000;
        const peak = await sampler.stop();
        const file = path.join(fixture.session.downloads, 'huge.bin');
        try {
            assert.deepEqual(outcome, { ok: true });
            assert.equal((await fs.stat(file)).size, SIZE);
            const handle = await fs.open(file, 'r');
            try {
                for (const n of [0, 1, SIZE / BLOCK / 2, SIZE / BLOCK - 1]) {
                    const head = Buffer.alloc(16);
                    await handle.read(head, 0, 16, n * BLOCK);
                    assert.equal(head.readBigUInt64BE(0), BigInt(n), `block ${n}`);
                }
            } finally {
                await handle.close();
            }
        } finally {
            await fs.rm(file, { force: true });
        }
        t.diagnostic(`4 GiB in ${seconds.toFixed(1)} s; PSS ${(before / MiB).toFixed(0)} MiB at start, peak ${(peak / MiB).toFixed(0)} MiB`);
        assert.ok(peak - before < GROWTH_BOUND,
            `PSS grew by ${((peak - before) / MiB).toFixed(0)} MiB during the download (bound ${GROWTH_BOUND / MiB} MiB)`);
    });
});
