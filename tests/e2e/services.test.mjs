// The desktop services of the GTK backend (tests/e2e/probe/services_probe.cpp): single instance,
// window state, notifications, global shortcut, shell open and the opener, each in a private
// session (Xvfb, session bus, HOME).
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { isDeepStrictEqual, promisify } from 'node:util';

import { startSession, waitFor, waitForBusName } from './harness/index.mjs';

const run = promisify(execFile);
const PROBE = 'quor-services-probe';
const IDENTIFIER = 'com.quor.services';

let session;
const extras = [];

afterEach(async () => {
    for (const child of extras.splice(0)) {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    const closing = session;
    session = undefined;
    await closing?.close();
});

// The probe's line `name ...` with what follows the name.
async function result(app, name) {
    const line = await app.waitForLine(new RegExp(`^${name} `));
    return line.slice(name.length + 1);
}

// Runs a probe to its end in the session from another folder; answers its exit and output.
async function launchFrom(cwd, args) {
    const app = session.launch(PROBE, args, { cwd });
    const { code } = await app.exited;
    return { code, output: [...app.stdout, ...app.stderr].join('\n') };
}

describe('single instance', { concurrency: false }, () => {
    test('a second launch hands its arguments and working directory to the first and exits 0', async () => {
        session = await startSession();
        const first = session.launch(PROBE, ['--single-instance']);
        await first.waitForLine(/^ready$/);
        const folder = path.join(session.home, 'elsewhere');
        await fs.mkdir(folder);
        const second = await launchFrom(folder, ['--single-instance', '--extra', 'quor://open?x=1']);
        assert.equal(second.code, 0, second.output);
        assert.doesNotMatch(second.output, /^ready$/m, 'the second launch built nothing');
        const received = JSON.parse(await result(first, 'second-instance'));
        assert.deepEqual(received.args.slice(1), ['--single-instance', '--extra', 'quor://open?x=1']);
        assert.equal(received.cwd, folder);
    });

    test('without the plugin two launches run side by side', async () => {
        session = await startSession();
        const first = session.launch(PROBE);
        const second = session.launch(PROBE);
        await first.waitForLine(/^ready$/);
        await second.waitForLine(/^ready$/);
        assert.equal(second.child.exitCode, null);
    });

    test('without a session bus the application runs alone and says so once', async () => {
        session = await startSession();
        const app = session.launch(PROBE, ['--single-instance'], { env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });
        await app.waitForLine(/^ready$/);
        assert.equal(app.stderr.filter((line) => /single unregistered instance/.test(line)).length, 1);
    });
});

describe('window state', { concurrency: false }, () => {
    const stateFile = () => path.join(session.config, IDENTIFIER, '.window-state.json');

    async function geometry(app) {
        const xid = await result(app, 'window');
        const { stdout } = await run('xdotool', ['getwindowgeometry', xid], { env: session.env });
        const position = /Position: (-?\d+),(-?\d+)/.exec(stdout);
        const size = /Geometry: (\d+)x(\d+)/.exec(stdout);
        return { x: Number(position[1]), y: Number(position[2]), width: Number(size[1]), height: Number(size[2]) };
    }

    test('restores the saved size and position at the next start and saves them at exit', async () => {
        session = await startSession();
        await fs.mkdir(path.dirname(stateFile()), { recursive: true });
        await fs.writeFile(stateFile(), JSON.stringify({
            quor: { width: 640, height: 480, x: 120, y: 90, prev_x: 120, prev_y: 90, maximized: false,
                    visible: true, decorated: true, fullscreen: false },
            other: { width: 10, height: 10, x: 1, y: 1 },
        }));
        const app = session.launch(PROBE, ['--window-state', '23']);
        await app.waitForLine(/^actions-done$/);
        // The X server carries out the move and resize after the window asked for them.
        const restored = { x: 120, y: 90, width: 640, height: 480 };
        await waitFor(async () => isDeepStrictEqual(await geometry(app), restored),
            'the window to take its saved geometry',
            { timeout: 5000, lastSeen: async () => JSON.stringify(await geometry(app)) });

        await app.stop();
        const again = session.launch(PROBE, ['--window-state', '23', '--quit']);
        assert.equal((await again.exited).code, 0);
        const saved = JSON.parse(await fs.readFile(stateFile(), 'utf8'));
        assert.deepEqual({ ...saved.quor }, {
            width: 640, height: 480, x: 120, y: 90, prev_x: 120, prev_y: 90, maximized: false,
            visible: true, decorated: true, fullscreen: false,
        });
        assert.equal(saved.other.width, 10, 'states of other windows are kept');
    });

    test('a corrupt file is ignored at start and replaced at exit', async () => {
        session = await startSession();
        await fs.mkdir(path.dirname(stateFile()), { recursive: true });
        await fs.writeFile(stateFile(), '{"quor": {"width": 640,');
        const app = session.launch(PROBE, ['--window-state', '23', '--quit']);
        await app.waitForLine(/^actions-done$/);
        assert.equal((await app.exited).code, 0);
        assert.ok(app.stderr.some((line) => /Ignoring the window-state file/.test(line)), app.stderr.join('\n'));
        const saved = JSON.parse(await fs.readFile(stateFile(), 'utf8'));
        assert.equal(saved.quor.width, 800);
        assert.equal(saved.quor.height, 600);
    });
});

describe('notifications', { concurrency: false }, () => {
    // "Default", the system's usual sound, is no name in a freedesktop sound theme.
    for (const [sound, hint] of [['bell', 'bell'], ['Default', 'message-new-instant']]) {
        test(`reach the notification server with title, body and sound hint (sound ${sound})`, async () => {
            session = await startSession();
            const log = path.join(session.root, 'notifications.log');
            const server = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', 'notification_daemon', '-l', log], {
                env: session.env, stdio: 'ignore',
            });
            extras.push(server);
            await waitForBusName(session, 'org.freedesktop.Notifications');
            const app = session.launch(PROBE, ['--notify', 'New mail', 'From Ada', sound]);
            assert.equal(await result(app, 'notify'), 'ok');
            const calls = await fs.readFile(log, 'utf8');
            const notify = calls.split('\n').find((line) => / Notify /.test(line));
            assert.ok(notify, calls);
            assert.match(notify, /"New mail" "From Ada"/);
            assert.match(notify, new RegExp(`"sound-name": .*"${hint}"`));
        });
    }

    test('without a server the failure text comes back', async () => {
        session = await startSession();
        const app = session.launch(PROBE, ['--notify', 'Title', 'Body', '-']);
        assert.match(await result(app, 'notify'), /^error (?!Failed to show)\S.*org\.freedesktop\.Notifications/);
    });
});

describe('global shortcut', { concurrency: false }, () => {
    // Caps Lock and Num Lock are modifiers to X: a shortcut must work whatever their state.
    for (const locks of [[], ['Caps_Lock', 'Num_Lock']]) {
        test(`a shortcut pressed with xdotool reaches its handler once as pressed and released (locks on: ${locks.join(', ') || 'none'})`, async () => {
            session = await startSession();
            const app = session.launch(PROBE, ['--shortcut', 'CmdOrCtrl+Alt+Q']);
            assert.equal(await result(app, 'shortcut'), 'ok');
            for (const lock of locks) await run('xdotool', ['key', lock], { env: session.env });
            await run('xdotool', ['key', 'ctrl+alt+q'], { env: session.env });
            await app.waitForLine(/^shortcut pressed KeyQ$/);
            await app.waitForLine(/^shortcut released KeyQ$/);
            assert.equal(app.stdout.filter((line) => line.startsWith('shortcut pressed')).length, 1);
        });
    }
});

describe('shell open and the opener', { concurrency: false }, () => {
    test('refuses file:, javascript: and custom schemes; shows nothing for a missing file', async () => {
        session = await startSession();
        const missing = path.join(session.home, 'gone.txt');
        const refused = ['file:///etc/passwd', 'javascript:alert(1)', 'quor-custom://run'];
        const app = session.launch(PROBE, [...refused.flatMap((url) => ['--shell-open', url]), '--reveal', missing]);
        for (const url of refused) {
            const line = await app.waitForLine(new RegExp(`^shell-open ${url.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')} `));
            assert.match(line, /error Refused to open .*only http, https, mailto and tel addresses are opened/);
        }
        assert.equal(await result(app, 'reveal'), `error Failed to show ${missing}: No such file or directory`);
    });

});

describe('tray', { concurrency: false }, () => {
    test('a tray with a menu can be built where no tray host runs', async () => {
        session = await startSession();
        const app = session.launch(PROBE, ['--tray']);
        assert.match(await result(app, 'tray'), /^ok tray-\d+$/);
    });
});
