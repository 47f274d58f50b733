// Notifications of the application (variant tests/documents/e2e) at a notification service on the
// session bus: the page's own and those a site's service worker raises through the engine.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { page, siteAndSessions } from './harness/index.mjs';
import {
    SLOW_SERVICE, emitNotificationSignal, notifyCalls, readNotify, startNotificationService,
} from './harness/notification_service.mjs';

const APPLICATION = 'quor-test-e2e';
const PRODUCT_NAME = 'quor-e2e';
const IDENTIFIER = 'com.quor.e2e';

const fixture = siteAndSessions();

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
});
