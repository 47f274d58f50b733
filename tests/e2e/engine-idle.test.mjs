// The application left idle past the engine's release of its script context: the engine keeps
// one context for the page's messages and drops it by a timer once it has been idle for some
// seconds. The application must outlive that release, in the sanitizer build too (where the
// engine's own calls once landed in the program's instrumented copies of libstdc++), also after
// notifications whose icons are far too large, and answer the page afterwards.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

import { executable, page, siteAndSessions, waitFor, waitForBusName } from './harness/index.mjs';

const run = promisify(execFile);
const APPLICATION = 'quor-test-e2e';

const fixture = siteAndSessions();

// A PNG of 16384 by 16384 one-bit pixels: some kilobytes on the wire, gigabytes once decoded.
function imageBomb() {
    const side = 16384;
    const chunk = (kind, data) => {
        const length = Buffer.alloc(4);
        length.writeUInt32BE(data.length);
        const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(crc32(body));
        return Buffer.concat([length, body, crc]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(side, 0);
    header.writeUInt32BE(side, 4);
    header.set([1, 0, 0, 0, 0], 8);
    const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(side / 8, 0xff)]);
    const pixels = zlib.deflateSync(Buffer.concat(new Array(side).fill(row)), { level: 9 });
    return Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}

function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; bit += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
    }
    return (crc ^ 0xffffffff) >>> 0;
}

// The page calls a command at once (the engine makes its context for the message) and again on
// each click of its full-window button; `before` runs first.
const startPage = (before = 'Promise.resolve()') => page(`
    <button style="position:fixed;inset:0;width:100%;height:100%"
        onclick="window.quorShell.invoke('plugin:window|is_fullscreen', {}).then((value) => quorReport('after', value))">again</button>
    <script>
        ${before}.then((outcome) => window.quorShell.invoke('plugin:window|is_fullscreen', {})
            .then((value) => quorReport('before', { outcome, value })));
    </script>`);

describe('left idle', { concurrency: false }, () => {
    for (const [name, withIcons] of [['after a command', false], ['after notifications with oversized icons', true]]) {
        test(`${name}, the application outlives the engine's release of its script context and still answers the page`, async () => {
            const session = await fixture.startSession();
            let before;
            if (withIcons) {
                session.spawnHelper('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', 'notification_daemon']);
                await waitForBusName(session, 'org.freedesktop.Notifications');
                fixture.site.serve('/bomb.png', { body: imageBomb(), type: 'image/png' });
                before = `Promise.all([0, 1, 2, 3].map((n) => new Promise((resolve) => {
                    const shown = new Notification('Icon ' + n, { icon: '/bomb.png?' + n });
                    shown.onshow = () => resolve('shown');
                    shown.onerror = () => resolve('failed');
                })))`;
            }
            fixture.site.serve('/index.html', startPage(before));
            const env = {
                LD_PRELOAD: executable('libquor-script-context-watch.so'),
                // The sanitizer runtime would refuse to come after the preloaded library.
                ...(process.env.ASAN_OPTIONS !== undefined ? { ASAN_OPTIONS: `${process.env.ASAN_OPTIONS}:verify_asan_link_order=0` } : {}),
            };
            const app = session.launch(APPLICATION, [], { env });
            const { value } = await fixture.reports.wait('before', { timeout: 120000 });
            assert.equal(value.value, false);
            if (withIcons) assert.equal(value.outcome.length, 4);
            // The engine lets the context go 10 to 20 s after its last use.
            await app.waitForLine(/^\[watch\] script context released$/, { timeout: 60000 });
            assert.equal(app.child.exitCode, null, 'still running');

            const [main] = await waitFor(async () => {
                const found = await session.visibleWindowsOf(app.pid);
                return found.length === 1 && found;
            }, 'the main window');
            await run('xdotool', ['mousemove', '--window', main, '200', '200', 'click', '1'], { env: session.env });
            assert.equal((await fixture.reports.wait('after')).value, false);
        });
    }
});
