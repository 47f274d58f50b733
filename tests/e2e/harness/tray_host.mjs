// A tray host for an end-to-end session (status_notifier_watcher.py under python-dbusmock): tray
// items register with it, and the test reaches an item's menu over the bus as a panel would.
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { busCall, busConnectionOf, waitForBusName } from './bus.mjs';
import { waitFor } from './wait.mjs';

const TEMPLATE = fileURLToPath(new URL('status_notifier_watcher.py', import.meta.url));
const MENU_INTERFACE = 'com.canonical.dbusmenu';

// One registered tray item's menu, as the item exports it.
class TrayMenu {
    constructor(session, connection, objectPath) {
        this.session = session;
        this.connection = connection;
        this.objectPath = objectPath;
    }

    call(method, args) {
        return busCall(this.session, this.connection, this.objectPath, `${MENU_INTERFACE}.${method}`, args);
    }

    // The entries of the menu in their order: [{id, label}].
    async entries() {
        const reply = await this.call('GetLayout', ['int32:0', 'int32:-1', 'array:string:label']);
        const entry = /int32 (\d+)\s+array \[\s+dict entry\(\s+string "label"\s+variant\s+string "([^"]*)"/g;
        // Item 0 is the menu itself, which answers the default label ("Label Empty").
        return [...reply.matchAll(entry)].map(([, id, label]) => ({ id: Number(id), label }))
            .filter((found) => found.id !== 0);
    }

    // Chooses the entry labelled `label`, as a click in the panel's menu does.
    async choose(label) {
        const found = (await this.entries()).find((entry) => entry.label === label);
        if (!found) throw new Error(`The tray menu has no entry "${label}"`);
        await this.call('Event', [`int32:${found.id}`, 'string:clicked', 'variant:int32:0', 'uint32:0']);
    }
}

export async function startTrayHost(session) {
    const log = path.join(session.root, 'tray-host.log');
    session.spawnHelper('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', TEMPLATE, '-l', log]);
    await waitForBusName(session, 'org.kde.StatusNotifierWatcher');
    // The object paths of the items registered so far, or null while there are none.
    const registered = async () => {
        const text = await fs.readFile(log, 'utf8').catch(() => '');
        const items = [...text.matchAll(/RegisterStatusNotifierItem "([^"]+)"/g)].map((match) => match[1]);
        return items.length ? items : null;
    };
    return {
        // The menu of the tray item that the launched application `app` registered.
        async menuOf(app) {
            const [item] = await waitFor(registered, 'a tray item registering with the host');
            // Items name their object path here; a bus name would leave the path at its default.
            if (!item.startsWith('/')) throw new Error(`Tray item registered by bus name: ${item}`);
            return new TrayMenu(session, await busConnectionOf(session, app.pid), `${item}/Menu`);
        },
    };
}
