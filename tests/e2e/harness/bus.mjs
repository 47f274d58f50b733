// The session bus of an end-to-end session, through dbus-send.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { waitFor } from './wait.mjs';

const run = promisify(execFile);

// Calls `method` ("interface.Name") of `path` at `destination`; `args` in dbus-send's notation
// ("int32:3", "string:clicked", ...). Answers the printed reply.
export async function busCall(session, destination, path, method, args = []) {
    const { stdout } = await run('dbus-send', ['--session', '--print-reply', `--dest=${destination}`, path, method, ...args],
        { env: session.env });
    return stdout;
}

const busDaemon = (session, method, args) =>
    busCall(session, 'org.freedesktop.DBus', '/org/freedesktop/DBus', `org.freedesktop.DBus.${method}`, args);

export async function waitForBusName(session, name) {
    await waitFor(async () => /boolean true/.test(await busDaemon(session, 'NameHasOwner', [`string:${name}`])),
        `${name} on the session bus`);
}

// The unique bus name of the connection that process `pid` opened.
export async function busConnectionOf(session, pid) {
    const names = [...(await busDaemon(session, 'ListNames')).matchAll(/string "(:[^"]+)"/g)].map((match) => match[1]);
    for (const name of names) {
        const reply = await busDaemon(session, 'GetConnectionUnixProcessID', [`string:${name}`]).catch(() => '');
        if (Number(/uint32 (\d+)/.exec(reply)?.[1]) === pid) return name;
    }
    throw new Error(`Process ${pid} has no connection to the session bus`);
}
