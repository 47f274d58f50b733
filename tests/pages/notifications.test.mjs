import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

const SHOWN = { value: { nativeClick: false, suppressed: false } };
const CLOCK_START = Date.UTC(2026, 0, 2, 3, 4, 5);

let h;
before(async () => {
    h = await startHarness();
    h.a.serve('/app.html', html('<button id="compose">compose</button>'));
});
after(async () => { await h?.close(); });

// A page of the app with a recorder: track(notification, label) logs "label:type" for every
// event the notification fires into window.seen.
async function openApp(options = {}) {
    const qp = await h.open(h.a.url('/app.html'), {
        ...options, config: { hide_window_decorations: false, hide_title_bar: false },
    });
    await qp.page.evaluate(() => {
        window.seen = [];
        window.made = {};
        window.track = (label, notification) => {
            for (const type of ['show', 'click', 'close', 'error']) {
                notification.addEventListener(type, () => window.seen.push(`${label}:${type}`));
            }
            window.made[label] = notification;
            return notification;
        };
    });
    return qp;
}

// send_notification answers held back until the test releases them, in any order.
function heldReplies() {
    const waiting = [];
    return {
        answer: () => new Promise((resolve) => waiting.push(resolve)),
        release: (index, outcome = SHOWN) => waiting[index](outcome),
        count: () => waiting.length,
    };
}

// Until the page has the answer of every call it made so far (none may be held back), then a
// round trip: whatever the page did with them (a call, or nothing) has been reported.
async function answersArrived(qp) {
    await qp.page.waitForFunction((n) => window.__quorHarness.settled >= n, qp.invokes.length);
    await qp.flush();
}

const names = (qp) => qp.invokes.map((call) => call.name);
const seen = (qp) => qp.page.evaluate(() => window.seen);
const sentIds = (qp) => qp.invokes.filter((c) => c.name === 'send_notification')
    .map((c) => c.args.params.id);
const withdrawnIds = (qp) => qp.invokes.filter((c) => c.name === 'close_notification')
    .map((c) => c.args.id);

describe('the notification replacement', () => {
    test('forwards title, body, icon and silent with a hidden id of the native form', async () => {
        const qp = await openApp();
        const fields = await qp.page.evaluate(() => {
            const full = track('full', new Notification('Mail', {
                body: 'Hi', tag: 't', data: { n: 1 }, dir: 'rtl', lang: 'en', silent: true,
                requireInteraction: true, timestamp: 7, icon: '/img/icon.png', actions: [1],
            }));
            const bare = new Notification(undefined, { body: null, icon: '', silent: null });
            const nullTitle = new Notification(null, { icon: '//cdn.example/i.png' });
            const remote = new Notification(42, { icon: 'https://img.example/a.png' });
            const plain = (n) => ({ ...n });
            return {
                full: plain(full), bare: plain(bare),
                icons: [nullTitle.icon, remote.icon], titles: [nullTitle.title, remote.title],
                keys: Object.keys(full), proto: Object.keys(Notification.prototype),
            };
        });
        assert.deepEqual(fields.full, {
            title: 'Mail', body: 'Hi', tag: 't', data: { n: 1 }, dir: 'rtl', lang: 'en',
            silent: true, requireInteraction: true, timestamp: 7, icon: `${h.a.origin}/img/icon.png`,
        });
        assert.deepEqual(fields.bare, {
            title: '', body: '', tag: '', data: null, dir: 'auto', lang: '', silent: false,
            requireInteraction: false, timestamp: fields.bare.timestamp, icon: '',
        });
        assert.ok(Math.abs(fields.bare.timestamp - Date.now()) < 60000);
        assert.deepEqual(fields.icons, ['http://cdn.example/i.png', 'https://img.example/a.png']);
        assert.deepEqual(fields.titles, ['null', '42']);
        assert.ok(!fields.keys.some((key) => /id|handler/i.test(key)));
        assert.deepEqual(fields.proto, ['onclick', 'onclose', 'onshow', 'onerror']);

        await qp.waitFor(() => sentIds(qp).length === 4);
        const first = qp.invokes[0];
        assert.deepEqual(first.args, {
            params: {
                id: first.args.params.id, title: 'Mail', body: 'Hi',
                icon: `${h.a.origin}/img/icon.png`, silent: true, tag: 't',
            },
        });
        sentIds(qp).forEach((id, index) => assert.match(id, new RegExp(`^quor-${index + 1}-[0-9a-z]{0,8}$`)));
        await qp.waitFor(async () => (await seen(qp)).includes('full:show'));
        await qp.close();
    });

    test('resolves a relative icon against the document\'s base URL and keeps a data: image', async () => {
        const qp = await openApp();
        const icons = await qp.page.evaluate(() => {
            const iconOf = (icon) => new Notification('t', { icon }).icon;
            const relative = [iconOf('img/icon-192.png'), iconOf('../up.png'), iconOf('?v=2')];
            const base = document.createElement('base');
            base.href = '/static/';
            document.head.append(base);
            return [...relative, iconOf('img/icon-192.png'), iconOf('data:image/png;base64,iVBORw0K')];
        });
        const expected = [
            `${h.a.origin}/img/icon-192.png`, `${h.a.origin}/up.png`, `${h.a.origin}/app.html?v=2`,
            `${h.a.origin}/static/img/icon-192.png`, 'data:image/png;base64,iVBORw0K',
        ];
        assert.deepEqual(icons, expected);
        await qp.waitFor(() => sentIds(qp).length === expected.length);
        assert.deepEqual(qp.invokes.filter((c) => c.name === 'send_notification').map((c) => c.args.params.icon), expected);
        await qp.close();
    });

    test('a new notification with the tag of a live one closes the older one and carries the tag, for the desktop to put it in its place', async () => {
        const qp = await openApp({ answers: { send_notification: 'never' } });
        await qp.page.evaluate(() => {
            track('old', new Notification('1', { tag: 'chat' }));
            track('other', new Notification('2', { tag: 'news' }));
            track('new', new Notification('3', { tag: 'chat' }));
        });
        await qp.waitFor(async () => (await seen(qp)).includes('old:close'));
        const [oldId, otherId, newId] = sentIds(qp);
        // Withdrawing the older one first would take it off the desktop and show the newer anew.
        assert.deepEqual(qp.invokes.map((c) => [c.name, c.args.params.id, c.args.params.tag]), [
            ['send_notification', oldId, 'chat'], ['send_notification', otherId, 'news'],
            ['send_notification', newId, 'chat'],
        ]);
        // The replaced one is gone for good: closing it withdraws nothing.
        await qp.page.evaluate(() => made.old.close());
        assert.deepEqual(withdrawnIds(qp), []);
        assert.deepEqual(await seen(qp), ['old:close']);
        await qp.close();
    });

    test('the 201st live notification closes the oldest one only', async () => {
        const qp = await openApp({ answers: { send_notification: 'never' } });
        await qp.page.evaluate(() => {
            for (let i = 0; i < 201; i += 1) track(`n${i}`, new Notification(`${i}`));
        });
        await qp.waitFor(async () => (await seen(qp)).includes('n0:close'));
        await qp.waitFor(() => sentIds(qp).length === 201);
        assert.deepEqual(withdrawnIds(qp), [sentIds(qp)[0]]);
        assert.deepEqual(await seen(qp), ['n0:close']);
        await qp.close();
    });

    for (const [reply, withdrawals] of [['a success once more', 2], ['a failure not again', 1]]) {
        test(`closing before the reply withdraws at once, and after ${reply}`, async () => {
            const replies = heldReplies();
            const qp = await openApp({ answers: { send_notification: replies.answer } });
            await qp.page.evaluate(() => track('n', new Notification('pending')));
            await qp.waitFor(() => replies.count() === 1);
            await qp.page.evaluate(() => made.n.close());
            await qp.waitFor(async () => (await seen(qp)).includes('n:close'));
            assert.equal(withdrawnIds(qp).length, 1);

            replies.release(0, withdrawals === 2 ? SHOWN : { error: 'Failed to show notification: x' });
            await answersArrived(qp);
            assert.deepEqual(withdrawnIds(qp), Array(withdrawals).fill(sentIds(qp)[0]));
            assert.deepEqual(await seen(qp), ['n:close']);
            await qp.close();
        });
    }

    test('a failed send fires "error" and ends the notification; a failed withdrawal is logged', async () => {
        const qp = await openApp({
            answers: {
                send_notification: (args) => (args.params.title === 'bad'
                    ? { error: 'Failed to show notification: no daemon' } : SHOWN),
                close_notification: { error: 'Notification id must be 1-64 characters' },
            },
        });
        await qp.page.evaluate(() => {
            track('bad', new Notification('bad'));
            track('good', new Notification('good'));
        });
        await qp.waitFor(async () => (await seen(qp)).length === 2);
        assert.deepEqual((await seen(qp)).sort(), ['bad:error', 'good:show']);
        await qp.page.evaluate(() => { made.bad.close(); made.good.close(); });
        await qp.waitFor(() => qp.console.some((line) => line.type === 'warning'));
        assert.equal(withdrawnIds(qp).length, 1);
        assert.deepEqual(qp.console.filter((line) => line.type === 'warning').map((line) => line.text),
            ['[Quor] Failed to withdraw notification: Notification id must be 1-64 characters']);
        await qp.close();
    });

    test('handler properties hold one function each and run among the listeners in order', async () => {
        const qp = await openApp({ answers: { send_notification: 'never' } });
        await qp.page.evaluate(() => {
            const n = new Notification('x');
            window.n = n;
            window.order = [];
            const first = function (event) {
                order.push(`first:${event.target === n}:${this === n}`);
            };
            n.addEventListener('click', () => order.push('listener'));
            n.onclick = first;
            n.addEventListener('click', first);
            window.held = [n.onclick === first, n.onshow];
        });
        await qp.waitFor(() => sentIds(qp).length === 1);
        const [id] = sentIds(qp);
        const result = await qp.page.evaluate((notificationId) => {
            __quorNotificationClick(notificationId);
            const afterFirst = order.splice(0);
            n.onclick = () => order.push('second');
            __quorNotificationClick(notificationId);
            const afterSecond = order.splice(0);
            n.onclick = 'not a function';
            __quorNotificationClick(notificationId);
            __quorNotificationClick('quor-0-unknown');
            return { held, afterFirst, afterSecond, afterClear: order, cleared: n.onclick };
        }, id);
        assert.deepEqual(result, {
            held: [true, null],
            afterFirst: ['listener', 'first:true:true', 'first:true:true'],
            afterSecond: ['listener', 'first:true:true', 'second'],
            afterClear: ['listener', 'first:true:true'],
            cleared: null,
        });
        await qp.close();
    });

    test('requestPermission answers granted until the page assigns another permission', async () => {
        const qp = await openApp();
        const result = await qp.page.evaluate(async () => {
            const called = [];
            const before = [Notification.permission, await Notification.requestPermission((p) => called.push(p))];
            Notification.permission = 'denied';
            const afterward = [Notification.permission, await Notification.requestPermission()];
            return { before, afterward, called };
        });
        assert.deepEqual(result, {
            before: ['granted', 'granted'], afterward: ['denied', 'denied'], called: ['granted'],
        });
        await qp.close();
    });

    test('where EventTarget cannot be constructed, notifications are fragments that still carry events', async () => {
        const source = new URL('../../src/inject/page_events/10-notifications.js', import.meta.url);
        const fragment = readFileSync(source, 'utf8');
        const qp = await h.open(h.a.url('/app.html'), { scripts: [], answers: { send_notification: SHOWN } });
        await qp.page.evaluate(() => {
            const RealEventTarget = EventTarget;
            window.EventTarget = function EventTarget() { throw new TypeError('Illegal constructor'); };
            window.EventTarget.prototype = RealEventTarget.prototype;
        });
        await qp.page.addScriptTag({ content: fragment });
        await qp.page.evaluate(() => {
            window.seen = [];
            window.n = new Notification('old engine');
            n.onshow = (event) => seen.push(`show:${event.target === n}`);
            n.addEventListener('close', () => seen.push('close'));
        });
        await qp.waitFor(async () => (await seen(qp)).length === 1);
        await qp.page.evaluate(() => n.close());
        await qp.waitFor(async () => (await seen(qp)).length === 2);
        assert.deepEqual(await seen(qp), ['show:true', 'close']);
        const nodeTypeOf = () => Object.getOwnPropertyDescriptor(Node.prototype, 'nodeType').get.call(n);
        assert.deepEqual(await qp.page.evaluate(`[n instanceof Notification, (${nodeTypeOf})()]`),
            [true, 11]); // a document fragment node
        await qp.close();
    });

    test('without the page API the web view keeps its own notifications and badging', async () => {
        const qp = await openApp({ shell: false });
        const result = await qp.page.evaluate(() => [
            Notification.name, typeof window.__quorNotificationClick,
            Object.hasOwn(navigator, 'setAppBadge'),
        ]);
        assert.deepEqual(result, ['Notification', 'undefined', false]);
        await qp.close();
    });
});

// Raise a notification while the document has no focus (the app is in the background).
const raiseInBackground = (qp, label, title = label) => qp.page.evaluate(([l, t]) => {
    document.hasFocus = () => false;
    track(l, new Notification(t));
}, [label, title]);
const focusWindow = (qp) => qp.page.evaluate(() => window.dispatchEvent(new Event('focus')));
const clicks = async (qp) => (await seen(qp)).filter((event) => event.endsWith(':click'));

describe('clicks approximated by a window focus', () => {
    const cases = [
        { title: 'a background notification counts as clicked by a focus 60000 ms later', wait: 60000, clicked: true },
        { title: 'a focus 60001 ms later does not count', wait: 60001, clicked: false },
        { title: 'a notification raised in the foreground is never clicked by a focus',
            foreground: true, wait: 0, clicked: false },
        { title: 'a notification the platform reports clicks for is not clicked by a focus',
            outcome: { value: { nativeClick: true, suppressed: false } }, wait: 0, clicked: false },
    ];
    for (const { title, wait, clicked, foreground, outcome } of cases) {
        test(title, async () => {
            const qp = await openApp({ clock: CLOCK_START, answers: { send_notification: outcome ?? SHOWN } });
            if (foreground) await qp.page.evaluate(() => track('n', new Notification('n')));
            else await raiseInBackground(qp, 'n');
            await qp.waitFor(async () => (await seen(qp)).includes('n:show'));
            await qp.tick(wait);
            await focusWindow(qp);
            await focusWindow(qp);
            assert.deepEqual(await clicks(qp), clicked ? ['n:click'] : []);
            await qp.close();
        });
    }

    test('a click, key press or focus before the reply makes it read: no badge count, no focus click', async () => {
        const replies = heldReplies();
        const qp = await openApp({ clock: CLOCK_START, answers: { send_notification: replies.answer } });
        const interactions = [
            ['click', () => qp.page.click('#compose')],
            ['keydown', () => qp.page.keyboard.press('a')],
            ['focus', () => focusWindow(qp)],
        ];
        for (const [index, [label, interact]] of interactions.entries()) {
            await raiseInBackground(qp, label);
            await qp.waitFor(() => replies.count() === index + 1);
            await interact();
            replies.release(index);
            await qp.waitFor(async () => (await seen(qp)).includes(`${label}:show`));
            await focusWindow(qp);
        }
        assert.deepEqual(await clicks(qp), []);
        assert.ok(!names(qp).includes('increment_dock_badge'));
        await qp.close();
    });

    for (const order of [[0, 1], [1, 0]]) {
        test(`of two notifications raised before any reply only the second can be clicked (${order})`, async () => {
            const replies = heldReplies();
            const qp = await openApp({ clock: CLOCK_START, answers: { send_notification: replies.answer } });
            await raiseInBackground(qp, 'first');
            await raiseInBackground(qp, 'second');
            await qp.waitFor(() => replies.count() === 2);
            for (const index of order) replies.release(index);
            await qp.waitFor(async () => (await seen(qp)).filter((e) => e.endsWith(':show')).length === 2);
            await focusWindow(qp);
            assert.deepEqual(await clicks(qp), ['second:click']);
            await qp.close();
        });
    }
});

describe('app badges', () => {
    test('setAppBadge normalises the count before it is sent', async () => {
        const qp = await openApp();
        const rejection = { rejected: 'TypeError: Badge count must be a finite number.' };
        const cases = [
            // [arguments as source text, the one command sent with its arguments, or a rejection]
            ['2.7', ['set_dock_badge', { count: 2 }]],
            ['1e9', ['set_dock_badge', { count: 99999 }]],
            ['1', ['set_dock_badge', { count: 1 }]],
            ['0.9', ['clear_dock_badge', null]],
            ['-3', ['clear_dock_badge', null]],
            ['', ['set_dock_badge_label', { label: '\u2022' }]],
            ['NaN', rejection],
            ['"5"', rejection],
            ['Infinity', rejection],
        ];
        for (const [source, expected] of cases) {
            const sentBefore = qp.invokes.length;
            const settled = await qp.page.evaluate((text) => eval(`navigator.setAppBadge(${text})`)
                .then(() => 'resolved', (error) => ({ rejected: String(error) })), source);
            const sent = qp.invokes.slice(sentBefore).map((c) => [c.name, c.args]);
            if (Array.isArray(expected)) {
                assert.deepEqual([settled, sent], ['resolved', [expected]], `setAppBadge(${source})`);
            } else {
                assert.deepEqual([settled, sent], [expected, []], `setAppBadge(${source})`);
            }
        }
        await qp.close();
    });

    test('a badge call settles once the command answered, also when it failed', async () => {
        const qp = await openApp({ answers: { set_dock_badge: { error: 'Main window not found' } } });
        assert.equal(await qp.page.evaluate(() => navigator.setAppBadge(3).then(() => 'resolved')), 'resolved');
        assert.equal(await qp.page.evaluate(() => navigator.clearAppBadge().then(() => 'resolved')), 'resolved');
        await qp.close();
    });

    for (const release of ['navigator.clearAppBadge()', 'navigator.setAppBadge(0)']) {
        test(`after the page sets a badge, notifications count again only after ${release}`, async () => {
            const qp = await openApp({ answers: { send_notification: SHOWN } });
            await qp.page.evaluate(() => navigator.setAppBadge(5));
            await qp.page.evaluate(() => track('managed', new Notification('a')));
            await qp.waitFor(async () => (await seen(qp)).includes('managed:show'));
            await qp.page.click('#compose');
            await qp.page.evaluate((code) => eval(code), release);
            await qp.page.evaluate(() => track('counted', new Notification('b')));
            await qp.waitFor(() => names(qp).includes('increment_dock_badge'));
            assert.deepEqual(names(qp).filter((n) => n !== 'send_notification'),
                ['set_dock_badge', 'clear_dock_badge', 'increment_dock_badge']);
            await qp.close();
        });
    }

    test('a notification-driven badge clears on the next click or key press, not on a focus', async () => {
        const qp = await openApp({
            answers: {
                send_notification: (args) => ({
                    value: { nativeClick: false, suppressed: args.params.title === 'copy' },
                }),
            },
        });
        const badgeCalls = () => names(qp).filter((n) => n.endsWith('_dock_badge'));
        await qp.page.evaluate(() => track('one', new Notification('one')));
        await qp.waitFor(() => badgeCalls().length === 1);
        await focusWindow(qp);
        await qp.page.click('#compose');
        await qp.page.click('#compose');
        await qp.waitFor(() => badgeCalls().length === 2);

        // A copy another window showed is not counted here, yet a key press here clears it.
        await qp.page.evaluate(() => track('copy', new Notification('copy')));
        await qp.waitFor(() => sentIds(qp).length === 2);
        await answersArrived(qp);
        await qp.page.keyboard.press('a');
        await qp.waitFor(() => badgeCalls().length === 3);
        await qp.page.keyboard.press('b');
        await qp.flush();

        assert.deepEqual(badgeCalls(), ['increment_dock_badge', 'clear_dock_badge', 'clear_dock_badge']);
        assert.deepEqual(await seen(qp), ['one:show']);
        await qp.close();
    });
});
