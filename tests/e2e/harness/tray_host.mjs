// A tray host for an end-to-end session (status_notifier_watcher.py under python-dbusmock): tray
// items register with it, and the test reaches an item, its icon and its menu over the bus as a
// panel would.
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { busCall, busConnectionsOf, waitForBusName } from './bus.mjs';
import { waitFor } from './wait.mjs';

const TEMPLATE = fileURLToPath(new URL('status_notifier_watcher.py', import.meta.url));
const WATCHER = 'org.kde.StatusNotifierWatcher';
const ITEM_INTERFACE = 'org.kde.StatusNotifierItem';
const MENU_INTERFACE = 'com.canonical.dbusmenu';

const getProperty = (session, connection, objectPath, iface, name) =>
    busCall(session, connection, objectPath, 'org.freedesktop.DBus.Properties.Get', [`string:${iface}`, `string:${name}`]);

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

// One registered tray item (a StatusNotifierItem).
class TrayItem {
    constructor(session, connection, objectPath) {
        this.session = session;
        this.connection = connection;
        this.objectPath = objectPath;
    }

    property(name) {
        return getProperty(this.session, this.connection, this.objectPath, ITEM_INTERFACE, name);
    }

    // A left click on the icon in the panel.
    activate() {
        return busCall(this.session, this.connection, this.objectPath, `${ITEM_INTERFACE}.Activate`, ['int32:0', 'int32:0']);
    }

    // A middle click on the icon in the panel.
    secondaryActivate() {
        return busCall(this.session, this.connection, this.objectPath, `${ITEM_INTERFACE}.SecondaryActivate`, ['int32:0', 'int32:0']);
    }

    // A panel that leaves the menu to the item asks it to open its own at (x, y) on the screen.
    contextMenu(x, y) {
        return busCall(this.session, this.connection, this.objectPath, `${ITEM_INTERFACE}.ContextMenu`, [`int32:${x}`, `int32:${y}`]);
    }

    async menu() {
        const reply = await this.property('Menu');
        const menuPath = /object path "([^"]+)"/.exec(reply)?.[1];
        if (!menuPath) throw new Error(`The tray item names no menu: ${reply}`);
        return new TrayMenu(this.session, this.connection, menuPath);
    }

    // The icon's pixmaps as sent: [{width, height, bytes}], bytes in the order sent (ARGB).
    async pixmaps() {
        const reply = await this.property('IconPixmap');
        const pixmap = /struct \{\s+int32 (\d+)\s+int32 (\d+)\s+array of bytes \[([^\]]*)\]/g;
        return [...reply.matchAll(pixmap)].map(([, width, height, bytes]) => ({
            width: Number(width),
            height: Number(height),
            bytes: bytes.trim().split(/\s+/).map((byte) => parseInt(byte, 16)),
        }));
    }
}

let hosts = 0;

// Starts a tray host; `stop()` ends it, as a panel that quits or restarts.
export async function startTrayHost(session) {
    const log = path.join(session.root, `tray-host-${++hosts}.log`);
    const child = session.spawnHelper('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', TEMPLATE, '-l', log]);
    await waitForBusName(session, WATCHER);
    // The object paths of the items registered with this host so far, or null while there are none.
    const registered = async () => {
        const text = await fs.readFile(log, 'utf8').catch(() => '');
        const items = [...text.matchAll(/RegisterStatusNotifierItem "([^"]+)"/g)].map((match) => match[1]);
        return items.length ? items : null;
    };
    const itemOf = async (app) => {
        const [item] = await waitFor(registered, 'a tray item registering with the host');
        // Items name their object path here; a bus name would leave the path at its default.
        if (!item.startsWith('/')) throw new Error(`Tray item registered by bus name: ${item}`);
        // The connection of the application that exports that item.
        for (const connection of await busConnectionsOf(session, app.pid)) {
            const found = await getProperty(session, connection, item, ITEM_INTERFACE, 'Id').then(() => true, () => false);
            if (found) return new TrayItem(session, connection, item);
        }
        throw new Error(`No connection of process ${app.pid} exports the tray item ${item}`);
    };
    return {
        // The tray item that the launched application `app` registered.
        itemOf,
        // The menu of that item.
        async menuOf(app) {
            return (await itemOf(app)).menu();
        },
        async stop() {
            if (child.exitCode !== null || child.signalCode !== null) return;
            const ended = new Promise((resolve) => child.once('exit', resolve));
            child.kill('SIGTERM');
            await ended;
            await waitForBusName(session, WATCHER, { owned: false });
        },
    };
}
