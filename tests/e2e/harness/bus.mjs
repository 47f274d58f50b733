// The session bus of an end-to-end session, through dbus-send.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { waitFor } from './wait.mjs';

const run = promisify(execFile);

// Calls `method` ("interface.Name") of `path` at `destination`; `args` in dbus-send's notation
// ("int32:3", "string:clicked", ...). Answers the printed reply.
export async function busCall(session, destination, path, method, args = []) {
    // A tray icon's pixmaps print as a few megabytes of text.
    const { stdout } = await run('dbus-send', ['--session', '--print-reply', `--dest=${destination}`, path, method, ...args],
        { env: session.env, maxBuffer: 64 * 1024 * 1024 });
    return stdout;
}

const busDaemon = (session, method, args) =>
    busCall(session, 'org.freedesktop.DBus', '/org/freedesktop/DBus', `org.freedesktop.DBus.${method}`, args);

// Waits until `name` has an owner on the session bus (or, with `owned` false, none).
export async function waitForBusName(session, name, { owned = true } = {}) {
    await waitFor(async () => /boolean true/.test(await busDaemon(session, 'NameHasOwner', [`string:${name}`])) === owned,
        owned ? `${name} on the session bus` : `${name} gone from the session bus`);
}

// The unique bus names of the connections that process `pid` opened.
export async function busConnectionsOf(session, pid) {
    const names = [...(await busDaemon(session, 'ListNames')).matchAll(/string "(:[^"]+)"/g)].map((match) => match[1]);
    const owned = [];
    for (const name of names) {
        const reply = await busDaemon(session, 'GetConnectionUnixProcessID', [`string:${name}`]).catch(() => '');
        if (Number(/uint32 (\d+)/.exec(reply)?.[1]) === pid) owned.push(name);
    }
    return owned;
}
