// The application as `cmake --install` lays it out (the build's own documents, config/): its
// executable, its desktop entry and its icon in the icon theme, and the installed program naming
// the same application as that entry: its window's class and its tray item's title.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

import { BUILD_DIR, siteAndSessions, startTrayHost, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const SHELL_CONF = JSON.parse(await fs.readFile(fileURLToPath(new URL('../../config/shell.conf.json', import.meta.url)), 'utf8'));
const IDENTIFIER = SHELL_CONF.identifier;

const fixture = siteAndSessions();

// Installs the build into a new folder, with `--prefix` or under DESTDIR; answers the prefix as
// laid out on disk.
async function install({ destdir = false } = {}) {
    const root = await fs.mkdtemp(path.join(os.tmpdir(), 'quor-install-'));
    if (destdir) {
        await run('cmake', ['--install', BUILD_DIR, '--prefix', '/usr'], { env: { ...process.env, DESTDIR: root } });
        return path.join(root, 'usr');
    }
    await run('cmake', ['--install', BUILD_DIR, '--prefix', root]);
    return root;
}

// The keys of the [Desktop Entry] group.
function desktopEntry(text) {
    const [, group = ''] = /^\[Desktop Entry\]\n([^[]*)/m.exec(text) ?? [];
    return Object.fromEntries(group.split('\n').filter((line) => line.includes('='))
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

// Width and height from a PNG's header.
const pngSize = (bytes) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

describe('the installed application', { concurrency: false }, () => {
    for (const destdir of [false, true]) {
        test(`has its executable, a valid desktop entry named after its identifier and its icon at the theme's sizes (${destdir ? 'DESTDIR' : '--prefix'})`, async () => {
            const prefix = await install({ destdir });
            const applications = path.join(prefix, 'share', 'applications');
            assert.deepEqual(await fs.readdir(applications), [`${IDENTIFIER}.desktop`]);
            const entryFile = path.join(applications, `${IDENTIFIER}.desktop`);
            const validated = await run('desktop-file-validate', [entryFile]);
            assert.equal(validated.stdout + validated.stderr, '');
            const entry = desktopEntry(await fs.readFile(entryFile, 'utf8'));
            assert.deepEqual(
                { Name: entry.Name, Icon: entry.Icon, StartupWMClass: entry.StartupWMClass, StartupNotify: entry.StartupNotify },
                { Name: SHELL_CONF.productName, Icon: IDENTIFIER, StartupWMClass: IDENTIFIER, StartupNotify: 'true' });
            await fs.access(path.join(prefix, 'bin', entry.Exec), fs.constants.X_OK);

            const theme = path.join(prefix, 'share', 'icons', 'hicolor');
            const sizes = await fs.readdir(theme);
            assert.ok(sizes.includes('48x48'), `no 48x48 icon among ${sizes}`);
            for (const size of sizes) {
                const icon = await fs.readFile(path.join(theme, size, 'apps', `${IDENTIFIER}.png`));
                assert.equal(pngSize(icon).join('x'), size);
            }
        });
    }

    test('names the same application in its window class and its tray item as its desktop entry', async () => {
        const prefix = await install();
        const entry = desktopEntry(await fs.readFile(path.join(prefix, 'share', 'applications', `${IDENTIFIER}.desktop`), 'utf8'));
        const session = await fixture.startSession();
        const host = await startTrayHost(session);
        const app = session.launch(path.join(prefix, 'bin', entry.Exec));
        const item = await host.itemOf(app);
        assert.match(await item.property('Title'), new RegExp(`variant\\s+string "${entry.Name}"`));
        const [window] = await waitFor(async () => {
            const ids = await session.visibleWindowsOf(app.child.pid);
            return ids.length && ids;
        }, 'the window of the installed program');
        const { stdout } = await run('xprop', ['-id', window, 'WM_CLASS'], { env: session.env });
        assert.equal(stdout.trim(), `WM_CLASS(STRING) = "${entry.StartupWMClass}", "${entry.StartupWMClass}"`);
    });
});
