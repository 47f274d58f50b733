// The application as `cmake --install` lays it out (the build's own documents, config/): its
// executable, its desktop entry and its icon in the icon theme, and the installed program naming
// the same application as that entry: its window's class and its tray item's title; started from
// that entry by a launcher; and the Debian package, installed, started and removed with apt.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

import { BUILD_DIR, SANITIZED, siteAndSessions, startTrayHost, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const SHELL_CONF = JSON.parse(await fs.readFile(fileURLToPath(new URL('../../config/shell.conf.json', import.meta.url)), 'utf8'));
const IDENTIFIER = SHELL_CONF.identifier;

const fixture = siteAndSessions();

// Installs the build into a new folder (whose name holds a space, as a home folder's may), with
// `--prefix` or under DESTDIR; answers the prefix as laid out on disk and as the installed files
// name it.
async function install({ destdir = false } = {}) {
    const root = await fs.mkdtemp(path.join(os.tmpdir(), 'quor install-'));
    if (destdir) {
        await run('cmake', ['--install', BUILD_DIR, '--prefix', '/usr'], { env: { ...process.env, DESTDIR: root } });
        return { prefix: path.join(root, 'usr'), named: '/usr' };
    }
    await run('cmake', ['--install', BUILD_DIR, '--prefix', root]);
    return { prefix: root, named: root };
}

// The program an entry's Exec line starts: a path alone, or one in double quotes with \" \` \$ \\
// escaped (after the value's own escapes).
function execProgram(exec) {
    const value = exec.replace(/\\\\/g, '\\');
    const quoted = /^"((?:[^"\\]|\\.)*)"$/.exec(value);
    return quoted ? quoted[1].replace(/\\(.)/g, '$1') : value;
}

// Starts the desktop entry `id` as a desktop's launcher does (gtk-launch, with the entries of
// `dataDir` and the system's, and a PATH without the program's folder); answers the pid of the
// program's first window once it shows.
async function launchEntry(session, id, dataDir) {
    const env = { ...session.env, XDG_DATA_DIRS: `${dataDir}:/usr/local/share:/usr/share`, PATH: '/usr/bin:/bin' };
    // The program inherits the launcher's output: read none of it, or the wait lasts its life.
    const launcher = spawn('gtk-launch', [id], { env, stdio: 'ignore' });
    const [code] = await once(launcher, 'exit');
    assert.equal(code, 0, 'gtk-launch refused the entry');
    const [window] = await waitFor(async () => {
        const found = await run('xdotool', ['search', '--onlyvisible', '--classname', `^${IDENTIFIER.replace(/\./g, '\\.')}$`], { env: session.env })
            .catch(() => ({ stdout: '' }));
        const ids = found.stdout.split('\n').filter(Boolean);
        return ids.length && ids;
    }, `a window of the program that ${id}.desktop starts`);
    const { stdout } = await run('xdotool', ['getwindowpid', window], { env: session.env });
    return Number(stdout.trim());
}

// Stops a program the test did not start itself (so not its child) and waits until it is gone.
async function stopProcess(pid) {
    process.kill(pid, 'SIGTERM');
    await waitFor(() => {
        try {
            process.kill(pid, 0);
            return false;
        } catch {
            return true;
        }
    }, `process ${pid} to exit`);
}

// The files (not folders) of a list of paths.
async function filesAmong(paths) {
    const files = [];
    for (const file of paths) {
        const stat = await fs.lstat(file).catch(() => undefined);
        if (stat && !stat.isDirectory()) files.push(file);
    }
    return files;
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
            const { prefix, named } = await install({ destdir });
            const applications = path.join(prefix, 'share', 'applications');
            assert.deepEqual(await fs.readdir(applications), [`${IDENTIFIER}.desktop`]);
            const entryFile = path.join(applications, `${IDENTIFIER}.desktop`);
            const validated = await run('desktop-file-validate', [entryFile]);
            assert.equal(validated.stdout + validated.stderr, '');
            const entry = desktopEntry(await fs.readFile(entryFile, 'utf8'));
            assert.deepEqual(
                { Name: entry.Name, Icon: entry.Icon, StartupWMClass: entry.StartupWMClass, StartupNotify: entry.StartupNotify },
                { Name: SHELL_CONF.productName, Icon: IDENTIFIER, StartupWMClass: IDENTIFIER, StartupNotify: 'true' });
            assert.equal(execProgram(entry.Exec), path.join(named, 'bin', SHELL_CONF.mainBinaryName));
            await fs.access(path.join(prefix, 'bin', SHELL_CONF.mainBinaryName), fs.constants.X_OK);

            const theme = path.join(prefix, 'share', 'icons', 'hicolor');
            const sizes = await fs.readdir(theme);
            assert.ok(sizes.includes('48x48'), `no 48x48 icon among ${sizes}`);
            for (const size of sizes) {
                const icon = await fs.readFile(path.join(theme, size, 'apps', `${IDENTIFIER}.png`));
                assert.equal(pngSize(icon).join('x'), size);
            }
        });
    }

    test('removing the files the installation lists (install_manifest.txt) leaves nothing of it', async () => {
        const { prefix } = await install();
        const manifest = (await fs.readFile(path.join(BUILD_DIR, 'install_manifest.txt'), 'utf8')).split('\n').filter(Boolean);
        assert.ok(manifest.includes(path.join(prefix, 'share', 'applications', `${IDENTIFIER}.desktop`)), 'the entry is not in the manifest');
        await Promise.all(manifest.map((file) => fs.rm(file)));
        const left = await fs.readdir(prefix, { recursive: true });
        assert.deepEqual(await filesAmong(left.map((name) => path.join(prefix, name))), []);
    });

    test('starts from its desktop entry in a launcher whose PATH does not hold the program', async () => {
        const { prefix } = await install();
        const session = await fixture.startSession();
        await stopProcess(await launchEntry(session, IDENTIFIER, path.join(prefix, 'share')));
    });

    test('names the same application in its window class and its tray item as its desktop entry', async () => {
        const { prefix } = await install();
        const entry = desktopEntry(await fs.readFile(path.join(prefix, 'share', 'applications', `${IDENTIFIER}.desktop`), 'utf8'));
        const session = await fixture.startSession();
        const host = await startTrayHost(session);
        const app = session.launch(execProgram(entry.Exec));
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

// The installer package: `cpack` on the build folder, as the README says. A release artefact, so
// built from the default build only.
describe('the Debian package', { concurrency: false, skip: SANITIZED && 'the package is built from the default build' }, () => {
    const PACKAGE = SHELL_CONF.mainBinaryName.toLowerCase();
    let deb;

    before(async () => {
        const out = await fs.mkdtemp(path.join(os.tmpdir(), 'quor-package-'));
        await run('cpack', ['--config', path.join(BUILD_DIR, 'CPackConfig.cmake'), '-B', out]);
        const [name] = (await fs.readdir(out)).filter((file) => file.endsWith('.deb'));
        assert.ok(name, `cpack made no .deb in ${out}`);
        deb = path.join(out, name);
    });

    test('holds what the installation lays out under /usr, and depends on the libraries the program links', async () => {
        const listed = (await run('dpkg-deb', ['--contents', deb])).stdout.split('\n')
            .filter((line) => line && !line.startsWith('d')).map((line) => line.split(/\s+/).pop().replace(/^\./, '')).sort();
        const { prefix } = await install({ destdir: true });
        const root = path.dirname(prefix);
        const installed = (await filesAmong((await fs.readdir(root, { recursive: true })).map((name) => path.join(root, name))))
            .map((file) => file.slice(root.length)).sort();
        assert.deepEqual(listed, installed);

        const fields = (name) => run('dpkg-deb', ['--field', deb, name]).then(({ stdout }) => stdout.trim());
        assert.equal(await fields('Package'), PACKAGE);
        assert.equal(await fields('Version'), SHELL_CONF.version.replace(/^(\d+\.\d+\.\d+)-/, '$1~'));
        const depends = (await fields('Depends')).split(/,\s*/).map((item) => item.split(' ')[0]);
        const needed = (await run('readelf', ['-d', path.join(prefix, 'bin', SHELL_CONF.mainBinaryName)])).stdout;
        for (const [library, debianPackage] of [['libwebkit2gtk-4.1.so.0', 'libwebkit2gtk-4.1-0'], ['libgtk-3.so.0', 'libgtk-3-0'], ['libglib-2.0.so.0', 'libglib2.0-0']]) {
            assert.ok(needed.includes(`[${library}]`), `the program does not link ${library}`);
            assert.ok(depends.includes(debianPackage), `${debianPackage} missing from Depends: ${depends}`);
        }
        const unpacked = await fs.mkdtemp(path.join(os.tmpdir(), 'quor-package-contents-'));
        await run('dpkg-deb', ['--extract', deb, unpacked]);
        const { stdout: file } = await run('file', ['-b', path.join(unpacked, 'usr', 'bin', SHELL_CONF.mainBinaryName)]);
        assert.match(file, /stripped/);
        assert.doesNotMatch(file, /not stripped|with debug_info/);
    });

    // Installs on this machine for real, so only as root (CI and the fresh-machine check run as
    // root), one test run at a time (a lock), and never over a copy someone installed on purpose.
    const root = process.getuid?.() === 0;
    test('installs with apt, starts from its entry, and apt remove leaves none of its files', { skip: !root && 'installing a package needs root' }, async (t) => {
        const lock = spawn('flock', ['/tmp/quor-package-test.lock', 'sh', '-c', 'echo locked; exec cat'], { stdio: ['pipe', 'pipe', 'ignore'] });
        t.after(() => lock.stdin.end());
        await new Promise((resolve, reject) => {
            lock.stdout.once('data', resolve);
            lock.once('exit', (code) => reject(new Error(`flock ended with ${code}`)));
        });
        const status = await run('dpkg-query', ['-W', '-f=${db:Status-Status}', PACKAGE]).then(({ stdout }) => stdout, () => '');
        if (status === 'installed') {
            t.skip(`${PACKAGE} is installed on this machine: left alone`);
            return;
        }
        const apt = (args) => run('apt-get', ['-y', '-q', '-o', 'DPkg::Lock::Timeout=600', ...args],
            { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
        await apt(['install', '--no-install-recommends', deb]);
        try {
            const files = (await run('dpkg', ['-L', PACKAGE])).stdout.split('\n').filter(Boolean);
            assert.ok(files.includes(`/usr/share/applications/${IDENTIFIER}.desktop`));
            const session = await fixture.startSession();
            await stopProcess(await launchEntry(session, IDENTIFIER, '/usr/share'));
        } finally {
            await apt(['remove', PACKAGE]);
        }
        const after = await run('dpkg-query', ['-W', '-f=${db:Status-Status}', PACKAGE]).then(({ stdout }) => stdout, () => 'not-installed');
        assert.equal(after, 'not-installed');
        const listed = (await run('dpkg-deb', ['--contents', deb])).stdout.split('\n')
            .filter((line) => line && !line.startsWith('d')).map((line) => line.split(/\s+/).pop().replace(/^\./, ''));
        assert.deepEqual(await filesAmong(listed), []);
    });
});
