// A notification service on a session's bus (python-dbusmock), its log of calls and the user's
// clicks and dismissals.
import fs from 'node:fs/promises';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { waitForBusName } from './bus.mjs';
import { waitFor } from './wait.mjs';

const run = promisify(execFile);

// A service that answers its first call after `first_answer_ms` (slow_notification_daemon.py).
export const SLOW_SERVICE = fileURLToPath(new URL('slow_notification_daemon.py', import.meta.url));

// Starts the service (dbusmock's stock notification_daemon unless `template` names another, with
// `parameters` for the template) on the session's bus; answers the file that logs every call.
export async function startNotificationService(session, { template = 'notification_daemon', parameters } = {}) {
    const log = path.join(session.root, 'notifications.log');
    const args = ['-m', 'dbusmock', '--session', '-t', template, '-l', log];
    if (parameters) args.push('-p', JSON.stringify(parameters));
    session.spawnHelper('/usr/bin/python3', args);
    await waitForBusName(session, 'org.freedesktop.Notifications');
    return log;
}

// The calls of `method` the service logged, once `count` of them arrived.
export async function serviceCalls(log, count, method = 'Notify') {
    const pattern = new RegExp(` ${method}( |$)`);
    return waitFor(async () => {
        const lines = (await fs.readFile(log, 'utf8').catch(() => '')).split('\n').filter((line) => pattern.test(line));
        return lines.length >= count && lines;
    }, `${count} ${method} calls at the notification service`);
}

// The Notify calls the service logged, once `count` of them arrived.
export function notifyCalls(log, count) {
    return serviceCalls(log, count, 'Notify');
}

// A logged Notify call read back: application name, replaced id, application icon, title, body,
// actions and hints (as dbusmock prints them).
export function readNotify(line) {
    const match = /Notify "([^"]*)" (\d+) "([^"]*)" "([^"]*)" "([^"]*)" (\[[^\]]*\]) (\{.*\}) -?\d+$/.exec(line);
    if (!match) throw new Error(`not a Notify call: ${line}`);
    const [, application, replaces, icon, title, body, actions, hints] = match;
    return { application, replaces: Number(replaces), icon, title, body, actions, hints };
}

// The service sends `signal` (ActionInvoked or NotificationClosed) for the notification `id`, as
// when the user clicks or dismisses it.
export async function emitNotificationSignal(session, signal, id, detail) {
    const script = `import dbus, sys
service = dbus.SessionBus().get_object('org.freedesktop.Notifications', '/org/freedesktop/Notifications')
signal, id, detail = sys.argv[1], dbus.UInt32(int(sys.argv[2])), sys.argv[3]
second = dbus.String(detail) if signal == 'ActionInvoked' else dbus.UInt32(int(detail))
service.EmitSignal('org.freedesktop.Notifications', signal, 'us' if signal == 'ActionInvoked' else 'uu', [id, second],
                   dbus_interface='org.freedesktop.DBus.Mock')`;
    await run('/usr/bin/python3', ['-c', script, signal, String(id), String(detail)], { env: session.env });
}
