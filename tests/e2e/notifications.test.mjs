// Notifications of the application (variant tests/documents/e2e) at a notification service on the
// session bus: the page's own and those a site's service worker raises through the engine.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';

import { MiB, SANITIZED, page, pss, sampleMemory, siteAndSessions, waitFor } from './harness/index.mjs';
import {
    SLOW_SERVICE, emitNotificationSignal, notifyCalls, readNotify, serviceCalls, startNotificationService,
} from './harness/notification_service.mjs';

const APPLICATION = 'quor-test-e2e';
const PRODUCT_NAME = 'quor-e2e';
const IDENTIFIER = 'com.quor.e2e';

const fixture = siteAndSessions();

// A red picture of 3 by 2 pixels (RGB, 8 bits).
const ICON = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAAABmJLR0QA/wD/AP+gvaeTAAAAEElEQVQI12P8zwAFTDAGAwATKQEDO7FpHgAAAABJRU5ErkJggg==', 'base64');

// A PNG file of a few tens of kilobytes that describes a black square of `side` pixels (one bit
// a pixel, every row alike): decoded whole, a gigabyte at 16384.
function pngBomb(side) {
    const chunk = (type, data) => {
        const length = Buffer.alloc(4);
        length.writeUInt32BE(data.length);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(type), data])));
        return Buffer.concat([length, Buffer.from(type), data, crc]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(side, 0);
    header.writeUInt32BE(side, 4);
    header.set([1, 0, 0, 0, 0], 8);  // 1 bit, grey, deflate, adaptive filters, not interlaced
    const rows = Buffer.alloc(side * (1 + side / 8));
    return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// A report from a service worker, which has no quorReport of its own.
const workerReport = (name, value) => `fetch('/__report?name=${name}&value=' + encodeURIComponent(JSON.stringify(${value})))`;

describe('notifications', { concurrency: false }, () => {
    for (const delay of [30, 300, 1000]) {
        test(`with a service that answers its first call after ${delay} ms, every mention of the worker and the page arrives once, presented alike, and a click reaches the worker`, async () => {
            const session = await fixture.startSession();
            const log = await startNotificationService(session, { template: SLOW_SERVICE, parameters: { first_answer_ms: delay } });
            // A chat client's worker raises what the page posts to it.
            fixture.site.serve('/sw.js', { type: 'text/javascript', body: `
                self.addEventListener('install', () => self.skipWaiting());
                self.addEventListener('message', (event) => {
                    self.registration.showNotification(event.data, { body: 'in #quor' })
                        .then(() => ${workerReport('worker', 'event.data')}, (error) => ${workerReport('worker', 'String(error)')});
                });
                self.addEventListener('notificationclick', (event) => {
                    ${workerReport('notificationclick', 'event.notification.title')};
                });
            ` });
            fixture.site.serve('/index.html', page(`<script>
                navigator.serviceWorker.register('/sw.js').then(() => navigator.serviceWorker.ready).then((registration) => {
                    registration.active.postMessage('Mention 1');
                    registration.active.postMessage('Mention 2');
                    new Notification('From the page', { body: 'p' });
                });
            </script>`));
            session.launch(APPLICATION);
            const calls = (await notifyCalls(log, 3)).map(readNotify);
            assert.deepEqual(calls.map((call) => call.title).sort(), ['From the page', 'Mention 1', 'Mention 2']);

            // One application on both roads: its name, its icon, its action and its entry.
            for (const call of calls) {
                assert.deepEqual([call.application, call.icon, call.actions], [PRODUCT_NAME, IDENTIFIER, '["default", "Open"]'], call.title);
                assert.match(call.hints, new RegExp(`"desktop-entry": "${IDENTIFIER.replaceAll('.', '\\.')}"`), call.title);
            }

            // The service numbers its notifications from 1, in the order they came.
            const mention = calls.findIndex((call) => call.title === 'Mention 1');
            await emitNotificationSignal(session, 'ActionInvoked', mention + 1, 'default');
            assert.equal((await fixture.reports.wait('notificationclick')).value, 'Mention 1');
            assert.equal((await notifyCalls(log, 3)).length, 3);
        });
    }

    test('an icon that describes a huge picture is refused from its header: the application\'s memory stays bounded and the notification shows without it', async (t) => {
        const bomb = pngBomb(16384);
        fixture.site.serve('/bomb-1.png', { body: bomb, type: 'image/png' });
        fixture.site.serve('/bomb-2.png', { body: bomb, type: 'image/png' });
        fixture.site.serve('/icon.png', { body: ICON, type: 'image/png' });
        // The page waits at /go until the application's memory at rest has been taken.
        let go;
        const released = new Promise((resolve) => { go = resolve; });
        fixture.site.serve('/go', (request, response) => released.then(() => response.end('go')));
        const session = await fixture.startSession();
        const log = await startNotificationService(session);
        fixture.site.serve('/index.html', page(`<script>
            const show = (title, icon) => new Promise((resolve) => {
                const shown = new Notification(title, { icon });
                shown.onshow = () => resolve('shown');
                shown.onerror = () => resolve('failed');
            });
            quorReport('loaded', true);
            fetch('/go').then(() => Promise.all([show('Bomb 1', '/bomb-1.png'), show('Bomb 2', '/bomb-2.png')]))
                .then((bombs) => show('Small', '/icon.png').then((small) => quorReport('shown', [...bombs, small])));
        </script>`));
        const app = session.launch(APPLICATION);
        await fixture.reports.wait('loaded', { timeout: 30000 });
        const before = await pss(app.pid);
        const sampler = sampleMemory(app.pid);
        go();
        assert.deepEqual((await fixture.reports.wait('shown', { timeout: 60000 })).value, ['shown', 'shown', 'shown']);
        const peak = await sampler.stop();
        const calls = (await notifyCalls(log, 3)).map(readNotify);
        for (const call of calls) {
            assert.equal(/image-data/.test(call.hints), call.title === 'Small', call.title);
        }
        assert.equal(app.child.exitCode, null);
        t.diagnostic(`PSS ${(before / MiB).toFixed(0)} MiB at rest, peak ${(peak / MiB).toFixed(0)} MiB`);
        if (!SANITIZED) {
            assert.ok(peak - before < 64 * MiB, `the icons took ${((peak - before) / MiB).toFixed(0)} MiB`);
        }
    });

    test('a click reaches the notification it belongs to; what the page closes leaves the desktop, and a tag replaces in place', async () => {
        const session = await fixture.startSession();
        const log = await startNotificationService(session);
        fixture.site.serve('/index.html', page(`<script>
            const raise = (title, options) => new Promise((resolve) => {
                const raised = new Notification(title, options);
                raised.onshow = () => resolve(raised);
                raised.onclick = () => quorReport('clicked', title);
            });
            (async () => {
                await raise('Mention in #quor');
                await raise('Private message');
                const closed = await raise('Closed by the page');
                closed.close();
                await raise('Unread: 1', { tag: 'unread' });
                await raise('Unread: 2', { tag: 'unread' });
                quorReport('raised', true);
            })();
        </script>`));
        session.launch(APPLICATION);
        await fixture.reports.wait('raised', { timeout: 30000 });
        const calls = (await notifyCalls(log, 5)).map(readNotify);
        assert.deepEqual(calls.map((call) => [call.title, call.replaces]), [
            ['Mention in #quor', 0], ['Private message', 0], ['Closed by the page', 0], ['Unread: 1', 0], ['Unread: 2', 4],
        ]);
        // The service numbers its notifications from 1, in the order they came.
        assert.deepEqual((await serviceCalls(log, 1, 'CloseNotification')).map((line) => line.split(' ').slice(1).join(' ')), ['CloseNotification 3']);
        await emitNotificationSignal(session, 'ActionInvoked', 1, 'default');
        assert.equal((await fixture.reports.wait('clicked')).value, 'Mention in #quor');
        await emitNotificationSignal(session, 'ActionInvoked', 4, 'default');
        await waitFor(() => fixture.reports.list.filter((report) => report.name === 'clicked').length === 2, 'the second click');
        assert.deepEqual(fixture.reports.list.filter((report) => report.name === 'clicked').map((report) => report.value),
            ['Mention in #quor', 'Unread: 2']);
    });
});
