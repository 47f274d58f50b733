// The application itself (variant tests/documents/e2e, start URL http://127.0.0.1:47651/index.html)
// on the GTK backend: its window, the command path from the configured origin and from elsewhere,
// native downloads and a crashed renderer.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { page, PORT_A, PORT_B, registerHandler, siteAndSessions, startTrayHost, waitFor, waitForBusName } from './harness/index.mjs';
import { emitNotificationSignal, notifyCalls, startNotificationService } from './harness/notification_service.mjs';

const run = promisify(execFile);

const APPLICATION = 'quor-test-e2e';

const fixture = siteAndSessions({ secondSite: true });

// Serves the start page and launches the application on it.
async function launch(startPage) {
    fixture.site.serve('/index.html', startPage);
    return (await fixture.startSession()).launch(APPLICATION);
}

const invoke = (name, args, report) => `window.quorShell.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)}).then(
    (value) => quorReport(${JSON.stringify(report)}, { ok: true, value }),
    (error) => quorReport(${JSON.stringify(report)}, { ok: false, error }));`;

describe('the application', { concurrency: false }, () => {
    test('shows the served start page in its window', async () => {
        // The page tells when its first frame is drawn, and only then is the screen looked at: a
        // screenshot every tenth of a second all through the start took the processor the
        // application needed to start on a busy machine.
        await launch(page('<p>start</p><script>requestAnimationFrame(() => requestAnimationFrame(() => quorReport("painted")));</script>',
            { head: '<style>html,body{margin:0;height:100%;background:#00ff00}</style>' }));
        await fixture.reports.wait('painted', { timeout: 20000 });
        await waitFor(async () => (await fixture.session.pixel(300, 300)) === '0,255,0', 'the green page on screen');
    });

    test('answers a command of its configured origin through the dispatcher, results and errors alike', async () => {
        await launch(page(`<script>
            ${invoke('set_title_bar_color', { red: 10, green: 20, blue: 30 }, 'colour')}
            ${invoke('reveal_download', {}, 'reveal')}
        </script>`));
        assert.deepEqual((await fixture.reports.wait('colour')).value, { ok: true, value: null });
        assert.deepEqual((await fixture.reports.wait('reveal')).value, { ok: false, error: 'No finished download to show' });
    });

    test('refuses the commands to a page of another origin', async () => {
        const elsewhere = fixture.siteB.serve('/elsewhere.html', page(`<script>${invoke('download_file', {
            params: { url: 'http://127.0.0.1:47652/x.txt', filename: 'x.txt' },
        }, 'refused')}</script>`));
        await launch(page(`<script>
            ${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'start')}
            setTimeout(() => { location.href = ${JSON.stringify(elsewhere)}; }, 300);
        </script>`));
        assert.equal((await fixture.reports.wait('start')).value.ok, true);
        assert.deepEqual((await fixture.reports.wait('refused')).value, { ok: false, error: 'Command download_file not allowed by ACL' });
    });

    test('lets a cross-origin frame reach no command, whatever it tries', async () => {
        fixture.siteB.serve('/frame.html', page(`<script>
            const request = JSON.stringify({ id: 1, cmd: 'quit_app', args: {} });
            const tried = [];
            try { window.webkit.messageHandlers.quorBridge.postMessage(request); tried.push('handler'); } catch (_) {}
            try { window.quorShell.invoke('quit_app', {}); tried.push('api'); } catch (_) {}
            try { parent.document.dispatchEvent(new CustomEvent('quor:invoke', { detail: request })); tried.push('parent'); } catch (_) {}
            document.dispatchEvent(new CustomEvent('quor:invoke', { detail: request }));
            top.postMessage(request, '*');
            top.postMessage({ id: 1, cmd: 'quit_app', args: {} }, '*');
            quorReport('frame-tried', tried);
        </script>`));
        const app = await launch(page(`<iframe src="http://127.0.0.1:${PORT_B}/frame.html"></iframe>
            <script>setTimeout(() => { ${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'after')} }, 2000);</script>`));
        assert.deepEqual((await fixture.reports.wait('frame-tried')).value, []);
        // Had any attempt quit the application, the page could not have answered afterwards.
        assert.deepEqual((await fixture.reports.wait('after')).value, { ok: true, value: null });
        assert.equal(app.child.exitCode, null);
    });

    test('invokes from a page whose policy forbids every connection', async () => {
        await launch({
            body: page(`<script>${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'strict')}</script>`),
            headers: { 'content-security-policy': "connect-src 'none'" },
        });
        assert.deepEqual((await fixture.reports.wait('strict')).value, { ok: true, value: null });
    });

    test('saves a download the page starts itself into the download folder', async () => {
        await launch(page(`<script>
            setTimeout(() => {
              const a = document.createElement('a');
              a.href = URL.createObjectURL(new Blob(['made in the page'], { type: 'application/octet-stream' }));
              a.download = 'notes.bin';
              document.body.append(a);
              a.click();
            }, 500);
        </script>`));
        const saved = path.join(fixture.session.downloads, 'notes.bin');
        await waitFor(() => fs.readFile(saved, 'utf8').catch(() => null), 'notes.bin in the download folder');
        assert.equal(await fs.readFile(saved, 'utf8'), 'made in the page');
    });

    test('reloads the page after its web process was killed, and lives on', async () => {
        const app = await launch(page(`<script>quorReport('loaded', performance.now());</script>`));
        await fixture.reports.wait('loaded');
        const loads = () => fixture.site.paths().filter((p) => p === '/index.html').length;
        const before = loads();
        const [renderer] = await waitFor(() => app.webProcesses().then((pids) => pids.length && pids), 'a web process');
        process.kill(renderer, 'SIGKILL');
        await waitFor(() => loads() > before, 'the start page loaded again');
        assert.equal(app.child.exitCode, null);
    });
});

describe('notifications', { concurrency: false }, () => {
    // A red picture of 3 by 2 pixels (RGB, 8 bits).
    const ICON = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAAABmJLR0QA/wD/AP+gvaeTAAAAEElEQVQI12P8zwAFTDAGAwATKQEDO7FpHgAAAABJRU5ErkJggg==', 'base64');
    const SILENT_SERVICE = fileURLToPath(new URL('harness/silent_notification_service.py', import.meta.url));

    // A session whose bus has the stand-in notification server, which logs every call to `log`.
    async function sessionWithNotificationService() {
        const session = await fixture.startSession();
        return { session, log: await startNotificationService(session) };
    }

    test('hand the service the page\'s icon as image data, and show a notification whose icon fails without one', async () => {
        fixture.site.serve('/icon.png', { body: ICON, type: 'image/png' });
        const { session, log } = await sessionWithNotificationService();
        fixture.site.serve('/index.html', page(`<script>
            document.cookie = 'session=secret; path=/';
            const show = (title, icon) => new Promise((resolve) => {
                const shown = new Notification(title, { body: 'b', icon });
                shown.onshow = () => resolve('shown');
                shown.onerror = () => resolve('failed');
            });
            show('With icon', '/icon.png')
                .then((first) => show('Missing icon', '/missing.png').then((second) => quorReport('shown', [first, second])));
        </script>`));
        session.launch(APPLICATION);
        assert.deepEqual((await fixture.reports.wait('shown', { timeout: 30000 })).value, ['shown', 'shown']);
        const [withIcon, missing] = await notifyCalls(log, 2);
        assert.match(withIcon, /"With icon" "b"/);
        // Width, height, row stride, alpha, bits per sample, channels, then the pixels: red first.
        const fields = [3, 2, 12].map((n) => `dbus.Int32\\(${n}\\)`).join(', ');
        assert.match(withIcon, new RegExp(`"image-data": dbus\\.Struct\\(\\(${fields}, dbus\\.Boolean\\(False\\), dbus\\.Int32\\(8\\), dbus\\.Int32\\(3\\), dbus\\.Array\\(\\[dbus\\.Byte\\(255\\), dbus\\.Byte\\(0\\), dbus\\.Byte\\(0\\)`));
        assert.match(missing, /"Missing icon" "b"/);
        assert.doesNotMatch(missing, /image-data/);
        const iconRequest = fixture.site.requests.find((request) => request.path === '/icon.png');
        assert.equal(iconRequest.headers.cookie, undefined, 'the icon is fetched without cookies');
    });

    test('hand the service relative and data: icons as image data, the relative one resolved against the document', async () => {
        fixture.site.serve('/app/img/icon-192.png', { body: ICON, type: 'image/png' });
        const { session, log } = await sessionWithNotificationService();
        fixture.site.serve('/index.html', page(`<base href="/app/"><script>
            const show = (title, icon) => new Promise((resolve) => {
                const shown = new Notification(title, { icon });
                shown.onshow = () => resolve(shown.icon);
                shown.onerror = () => resolve('failed');
            });
            show('Relative', 'img/icon-192.png')
                .then((first) => show('Data', 'data:image/png;base64,${ICON.toString('base64')}')
                    .then((second) => quorReport('shown', [first, second.slice(0, 5)])));
        </script>`));
        session.launch(APPLICATION);
        assert.deepEqual((await fixture.reports.wait('shown', { timeout: 30000 })).value,
            [`http://127.0.0.1:${PORT_A}/app/img/icon-192.png`, 'data:']);
        const calls = await notifyCalls(log, 2);
        const fields = [3, 2, 12].map((n) => `dbus.Int32\\(${n}\\)`).join(', ');
        for (const [title, call] of [['Relative', calls[0]], ['Data', calls[1]]]) {
            assert.match(call, new RegExp(`"${title}" ""`));
            assert.match(call, new RegExp(`"image-data": dbus\\.Struct\\(\\(${fields}, dbus\\.Boolean\\(False\\)`), `${title}: ${call}`);
        }
    });

    test('icons that never come hold up no short task of the application', async () => {
        const open = [];
        let closed = 0;
        fixture.site.serve('/never.png', (request) => {
            open.push(request);
            request.on('close', () => { closed += 1; });
        });
        const { session } = await sessionWithNotificationService();
        fixture.site.serve('/index.html', page(`<script>
            for (let i = 0; i < 16; i += 1) new Notification('Slow ' + i, { icon: '/never.png?' + i });
            ${invoke('update_theme_mode', { mode: 'dark' }, 'theme')}
        </script>`));
        session.launch(APPLICATION);
        assert.deepEqual((await fixture.reports.wait('theme', { timeout: 30000 })).value, { ok: true, value: null });
        assert.equal(closed, 0, 'an icon fetch gave up before the theme was answered');
        await waitFor(() => open.length > 0, 'an icon request at the server');
    });

    test('carry the default action and the desktop entry; a click brings the hidden window back and the page gets its click, a dismissal does not', async () => {
        const title = 'Quor Second Launch';
        const { session, log } = await sessionWithNotificationService();
        const host = await startTrayHost(session);
        fixture.site.serve('/start.html', page(`<script>
            const raise = (title) => new Promise((resolve) => {
                const raised = new Notification(title, { body: 'b' });
                raised.onshow = () => resolve(raised);
                raised.onclick = () => quorReport('clicked', title);
            });
            raise('Dismissed').then(() => raise('Clicked')).then(() => quorReport('shown', document.hasFocus()));
        </script>`));
        const app = session.launch('quor-test-second-launch');
        // Started to the tray: the page raised both in the background.
        assert.equal((await fixture.reports.wait('shown', { timeout: 30000 })).value, false);
        const [dismissed, clicked] = await notifyCalls(log, 2);
        for (const call of [dismissed, clicked]) {
            assert.match(call, /^\S+ Notify "Quor Second Launch" 0 "com\.quor\.e2e\.second-launch" "(Dismissed|Clicked)" "b" \["default", "Open"\] /);
            assert.match(call, /"desktop-entry": "com\.quor\.e2e\.second-launch"/);
        }
        // The service numbers its notifications from 1, in the order they came.
        await emitNotificationSignal(session, 'NotificationClosed', 1, 2);
        // The tray item answers on the main thread, after the signal that came before its call.
        await (await host.itemOf(app)).property('Title');
        assert.deepEqual(await session.visibleWindows(title), []);
        await emitNotificationSignal(session, 'ActionInvoked', 2, 'default');
        assert.equal((await fixture.reports.wait('clicked')).value, 'Clicked');
        assert.equal((await session.visibleWindows(title)).length, 1);
        assert.equal(fixture.reports.list.filter((report) => report.name === 'clicked').length, 1);
    });

    test('raised by a service worker reach the desktop once each beside the page\'s own; a click reaches the worker and brings the hidden window back, a dismissal or a stranger\'s id does not', async () => {
        const title = 'Quor Second Launch';
        const { session, log } = await sessionWithNotificationService();
        const host = await startTrayHost(session);
        const report = (name, value) => `fetch('/__report?name=${name}&value=' + encodeURIComponent(JSON.stringify(${value})))`;
        fixture.site.serve('/sw.js', { type: 'text/javascript', body: `
            self.addEventListener('install', () => self.skipWaiting());
            self.addEventListener('message', () => {
                self.registration.showNotification('From the worker', { body: 'w' })
                    .then(() => ${report('worker', "'shown'")}, (error) => ${report('worker', 'String(error)')});
            });
            self.addEventListener('notificationclick', (event) => {
                ${report('notificationclick', 'event.notification.title')};
            });
        ` });
        fixture.site.serve('/start.html', page(`<script>
            navigator.serviceWorker.register('/sw.js').then(() => navigator.serviceWorker.ready).then((registration) => {
                registration.showNotification('From the page', { body: 'p' }).then(
                    () => quorReport('page', 'shown'), (error) => quorReport('page', String(error)));
                registration.active.postMessage('raise');
                new Notification('From the page script', { body: 's' });
            });
        </script>`));
        // Started to the tray: the window is hidden.
        const app = session.launch('quor-test-second-launch');
        assert.equal((await fixture.reports.wait('page', { timeout: 30000 })).value, 'shown');
        assert.equal((await fixture.reports.wait('worker')).value, 'shown');
        const calls = await notifyCalls(log, 3);
        const titles = calls.map((call) => /Notify "[^"]*" \d+ "[^"]*" "([^"]*)"/.exec(call)[1]);
        assert.deepEqual([...titles].sort(), ['From the page', 'From the page script', 'From the worker']);
        const worker = titles.indexOf('From the worker');
        assert.match(calls[worker], /"desktop-entry": "com\.quor\.e2e\.second-launch"/);
        // The service numbers its notifications from 1, in the order they came.
        await emitNotificationSignal(session, 'NotificationClosed', titles.indexOf('From the page') + 1, 2);
        // An id that no Notify call of the application was answered with.
        await emitNotificationSignal(session, 'ActionInvoked', 99, 'default');
        // The tray item answers on the main thread, after the signal that came before its call.
        await (await host.itemOf(app)).property('Title');
        assert.deepEqual(await session.visibleWindows(title), []);
        await emitNotificationSignal(session, 'ActionInvoked', worker + 1, 'default');
        assert.equal((await fixture.reports.wait('notificationclick')).value, 'From the worker');
        await waitFor(async () => (await session.visibleWindows(title)).length === 1, 'the window shown again');
        assert.equal((await notifyCalls(log, 3)).length, 3);
    });

    test('raised by the engine for a frame of a granted origin go the application\'s way, and a click reaches the frame; other origins get no permission', async () => {
        const { session, log } = await sessionWithNotificationService();
        const frame = (name) => page(`<script>
            const raised = new Notification('From ' + ${JSON.stringify(name)}, { body: 'f' });
            raised.onshow = () => quorReport(${JSON.stringify(name)}, Notification.permission);
            raised.onerror = () => quorReport(${JSON.stringify(name)}, 'error ' + Notification.permission);
            raised.onclick = () => quorReport(${JSON.stringify(name)} + ' clicked', true);
        </script>`);
        fixture.site.serve('/frame.html', frame('own frame'));
        fixture.siteB.serve('/frame.html', frame('other frame'));
        fixture.site.serve('/index.html', page(`<iframe src="/frame.html"></iframe>
            <iframe src="http://127.0.0.1:${PORT_B}/frame.html"></iframe>`));
        session.launch(APPLICATION);
        assert.equal((await fixture.reports.wait('own frame', { timeout: 30000 })).value, 'granted');
        assert.equal((await fixture.reports.wait('other frame')).value, 'error default');
        const [call] = await notifyCalls(log, 1);
        assert.match(call, /"From own frame" "f" \["default", "Open"\] \{"sound-name": "message-new-instant", "desktop-entry": "com\.quor\.e2e"\}/);
        // The engine hears of the click, and fires the frame's notification's click event.
        await emitNotificationSignal(session, 'ActionInvoked', 1, 'default');
        assert.equal((await fixture.reports.wait('own frame clicked')).value, true);
    });

    test('the launcher count names the window\'s application; a notification\'s count clears on the next click, the page\'s own stays until the page clears it', async () => {
        const { session } = await sessionWithNotificationService();
        const monitor = session.spawnHelper('dbus-monitor', ['--session', "interface='com.canonical.Unity.LauncherEntry'"],
            { stdio: ['ignore', 'pipe', 'ignore'] });
        let monitored = '';
        monitor.stdout.on('data', (chunk) => { monitored += chunk; });
        // Each Update: the entry it names, the count and whether the count shows.
        const updates = () => [...monitored.matchAll(/member=Update\n\s+string "([^"]+)"([\s\S]*?)(?=signal|$)/g)]
            .map(([, entry, body]) => [entry, Number(/"count"\s+variant\s+int64 (-?\d+)/.exec(body)?.[1]),
                /"count-visible"\s+variant\s+boolean (\w+)/.exec(body)?.[1] === 'true']);
        await waitFor(async () => (await run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus.ListNames'], { env: session.env })).stdout.split('string').length > 3, 'the monitor on the bus');
        fixture.site.serve('/index.html', page(`<script>
            const raise = (title) => new Promise((resolve) => { new Notification(title).onshow = resolve; });
            // Raised once the window has the focus: gaining it counts as reading what came before.
            const whenFocused = () => (document.hasFocus() ? raise('Unread').then(() => quorReport('raised'))
                : requestAnimationFrame(whenFocused));
            whenFocused();
            document.addEventListener('click', () => setTimeout(() => {
                navigator.setAppBadge(5)
                    .then(() => raise('While the page counts'))
                    .then(() => navigator.clearAppBadge())
                    .then(() => quorReport('cleared'));
            }, 0), { once: true });
        </script>`, { head: '<style>html,body{margin:0;height:100%}</style>' }));
        const app = session.launch(APPLICATION);
        await fixture.reports.wait('raised', { timeout: 30000 });
        const [window] = await waitFor(async () => {
            const ids = await session.visibleWindowsOf(app.child.pid);
            return ids.length && ids;
        }, 'the application\'s window');
        await waitFor(() => updates().length === 1, 'the count of the unread notification');
        await run('xdotool', ['mousemove', '--window', window, '100', '100', 'click', '1'], { env: session.env });
        await fixture.reports.wait('cleared');
        await waitFor(() => updates().length >= 4, 'the counts after the click');
        const entry = 'application://com.quor.e2e.desktop';
        assert.deepEqual(updates(), [[entry, 1, true], [entry, 0, false], [entry, 5, true], [entry, 0, false]]);
        const { stdout } = await run('xprop', ['-id', window, 'WM_CLASS'], { env: session.env });
        assert.equal(stdout.trim(), 'WM_CLASS(STRING) = "com.quor.e2e", "com.quor.e2e"');
    });

    test('raised by a page through its service worker in a private window, which the engine refuses, go the page\'s own way', async () => {
        fixture.site.serve('/img/icon.png', { body: ICON, type: 'image/png' });
        const { session, log } = await sessionWithNotificationService();
        fixture.site.serve('/sw.js', { type: 'text/javascript', body: 'self.addEventListener("install", () => self.skipWaiting());' });
        fixture.site.serve('/index.html', page(`<script>
            navigator.serviceWorker.register('/sw.js').then(() => navigator.serviceWorker.ready).then((registration) =>
                registration.showNotification('Private', { body: 'p', icon: 'img/icon.png', silent: true }).then(
                    (value) => quorReport('page', ['shown', value]), (error) => quorReport('page', String(error))));
        </script>`));
        session.launch('quor-test-private');
        assert.deepEqual((await fixture.reports.wait('page', { timeout: 30000 })).value, ['shown', null]);
        const [call] = await notifyCalls(log, 1);
        assert.match(call, /"Private" "p" \["default", "Open"\] \{"suppress-sound": True, "desktop-entry": "com\.quor\.e2e\.private", "image-data"/);
    });

    test('a service that never answers holds up no other command', async () => {
        const session = await fixture.startSession();
        const log = path.join(session.root, 'silent.log');
        session.spawnHelper('/usr/bin/python3', [SILENT_SERVICE, log]);
        await waitForBusName(session, 'org.freedesktop.Notifications');
        fixture.site.serve('/index.html', page(`<script>
            ${invoke('send_notification', { params: { id: 'quor-1-a', title: 'Unanswered', body: '', icon: '' } }, 'sent')}
            ${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'other')}
        </script>`));
        session.launch(APPLICATION);
        assert.deepEqual((await fixture.reports.wait('other', { timeout: 30000 })).value, { ok: true, value: null });
        await waitFor(async () => /Notify Unanswered/.test(await fs.readFile(log, 'utf8').catch(() => '')), 'the Notify call at the service');
        assert.equal(fixture.reports.list.find((report) => report.name === 'sent'), undefined,
            'the notification was answered although the service never did');
    });
});

describe('showing the last download in its folder', { concurrency: false }, () => {
    const FILE_MANAGER = fileURLToPath(new URL('harness/file_manager_service.py', import.meta.url));

    test('a file manager that never answers holds up no other command, and the folder opens when its time is up', async () => {
        fixture.siteB.serve('/files/report.txt', { body: 'report', type: 'text/plain' });
        const session = await fixture.startSession();
        const log = path.join(session.root, 'file-manager.log');
        session.spawnHelper('/usr/bin/python3', [FILE_MANAGER, log, '--never-answer']);
        await waitForBusName(session, 'org.freedesktop.FileManager1');
        const opened = path.join(session.root, 'opened.txt');
        await registerHandler(session, 'inode/directory', opened);
        fixture.site.serve('/index.html', page(`<script>
            window.quorShell.invoke('download_file', { params: { url: 'http://127.0.0.1:${PORT_B}/files/report.txt', filename: 'report.txt' } })
              .then(() => {
                ${invoke('reveal_download', {}, 'reveal')}
                ${invoke('set_title_bar_color', { red: 1, green: 2, blue: 3 }, 'other')}
              }, (error) => quorReport('download', error));
        </script>`));
        session.launch(APPLICATION);
        assert.deepEqual((await fixture.reports.wait('other', { timeout: 30000 })).value, { ok: true, value: null });
        assert.equal(fixture.reports.list.find((report) => report.name === 'reveal'), undefined,
            'answered before the file manager did');
        const saved = path.join(session.downloads, 'report.txt');
        await waitFor(async () => (await fs.readFile(log, 'utf8').catch(() => '')).trim() === `ShowItems file://${saved}`, 'the ShowItems call at the file manager');
        // Given up on the file manager, the folder opens with its default handler instead.
        assert.deepEqual((await fixture.reports.wait('reveal', { timeout: 30000 })).value, { ok: true, value: null });
        await waitFor(async () => (await fs.readFile(opened, 'utf8').catch(() => '')).trim() === session.downloads, 'the download folder opened');
    });
});
