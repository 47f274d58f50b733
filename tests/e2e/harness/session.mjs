// One end-to-end test session: a private X server (Xvfb), a private session bus, and private HOME
// and XDG folders, in which the test launches the application and looks at what a user would see.
import { spawn, execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The build folder (ctest sets QUOR_BUILD_DIR; a developer's run falls back to ./build).
export const BUILD_DIR = process.env.QUOR_BUILD_DIR ?? path.resolve('build');

// The path of an executable of the build: an application variant ("quor-test-<variant>") or a
// test program; an absolute path (an installed program) as it is.
export function executable(name) {
    if (path.isAbsolute(name)) return name;
    for (const candidate of [path.join(BUILD_DIR, 'tests', name), path.join(BUILD_DIR, name)]) {
        if (existsSync(candidate)) return candidate;
    }
    throw new Error(`${name} is not built in ${BUILD_DIR}`);
}

// What the machine's libraries cache for themselves, shared by every session: in a fresh HOME,
// WebKit's GStreamer would load every plugin to list them again, and Mesa compile its shaders
// again, seconds of work on a busy machine inside a test's first wait (the first page a session
// paints, the first download a page starts). Both libraries write these files atomically, so
// sessions running side by side may share them; neither holds anything of a user.
const MACHINE_CACHES = path.join(BUILD_DIR, 'Testing', 'machine-caches');
const MACHINE_CACHE_ENV = {
    GST_REGISTRY: path.join(MACHINE_CACHES, 'gstreamer-registry.bin'),
    MESA_SHADER_CACHE_DIR: path.join(MACHINE_CACHES, 'mesa-shaders'),
};

// The GStreamer registry is written before the first session starts, outside any test's wait.
let machineCachesReady = null;
function prepareMachineCaches() {
    machineCachesReady ??= (async () => {
        await fs.mkdir(MACHINE_CACHE_ENV.MESA_SHADER_CACHE_DIR, { recursive: true });
        if (existsSync(MACHINE_CACHE_ENV.GST_REGISTRY)) return;
        const scan = "import ctypes; ctypes.CDLL('libgstreamer-1.0.so.0').gst_init(None, None)";
        // Without it the first session writes the registry itself, only later and slower.
        await run('python3', ['-c', scan], { env: { PATH: process.env.PATH, ...MACHINE_CACHE_ENV } })
            .catch((error) => console.error(`# the GStreamer registry was not written ahead: ${error.message}`));
    })();
    return machineCachesReady;
}

// Reads the first line a child writes to `stream`.
function firstLine(stream, what) {
    return new Promise((resolve, reject) => {
        let text = '';
        const onData = (chunk) => {
            text += chunk;
            const end = text.indexOf('\n');
            if (end >= 0) {
                stream.off('data', onData);
                resolve(text.slice(0, end).trim());
            }
        };
        stream.on('data', onData);
        stream.once('end', () => reject(new Error(`${what} ended before it said anything`)));
    });
}

// Ends `child` with SIGTERM, and with SIGKILL once `grace` ms have passed; answers whether it took
// SIGKILL.
async function stop(child, grace = 3000) {
    if (!child || child.exitCode !== null || child.signalCode !== null) return false;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    let killed = false;
    const timer = setTimeout(() => {
        killed = true;
        child.kill('SIGKILL');
    }, grace);
    await ended;
    clearTimeout(timer);
    return killed;
}

// How long a program of the build may take to end after SIGTERM: it saves its state, and a
// sanitizer build then looks for leaks over its whole heap, seconds on a busy machine.
const APP_STOP_GRACE = 30000;

// A sanitizer build's options (tests/CMakeLists.txt) reach the programs under test; each program
// then writes its reports to files of its own (`log_path` adds the process id), which the harness
// reads once the program has ended.
const SANITIZER_OPTIONS = ['ASAN_OPTIONS', 'LSAN_OPTIONS', 'UBSAN_OPTIONS'];
const SANITIZER_LOGS = 'sanitizer-logs';

// The lines of a sanitizer's log that make it a report rather than a warning.
const SANITIZER_REPORT = /^==\d+==ERROR: |runtime error: |^SUMMARY: /m;

// The reports of the sanitizers in the files starting with `prefix`; a log of warnings alone
// (ASan warns about stacks it cannot follow, say) is no report.
async function sanitizerReports(prefix) {
    const folder = path.dirname(prefix);
    const names = await fs.readdir(folder).catch(() => []);
    const reports = [];
    for (const name of names.filter((entry) => entry.startsWith(`${path.basename(prefix)}.`)).sort()) {
        const text = await fs.readFile(path.join(folder, name), 'utf8');
        if (SANITIZER_REPORT.test(text)) reports.push(text.trimEnd());
    }
    return reports;
}

// A launched application: its output lines, its exit, its web processes.
class AppProcess {
    constructor(child, display, { name, sanitizerLogs = null } = {}) {
        this.child = child;
        this.display = display;
        this.name = name;
        this.sanitizerLogs = sanitizerLogs;
        this.killed = false;
        this.stdout = [];
        this.stderr = [];
        this.lineWaiters = [];
        this.exited = new Promise((resolve) => {
            child.once('close', (code, signal) => {
                // The main-thread check explains the abort that follows it: shown as is. (The
                // sanitizers' reports go to files of their own, read by problems().)
                const report = this.stderr.findIndex((line) => /^\[Quor\] .* is for the main thread only/.test(line));
                if (report >= 0) process.stderr.write(`${this.stderr.slice(report).join('\n')}\n`);
                resolve({ code, signal });
            });
        });
        for (const [stream, lines] of [[child.stdout, this.stdout], [child.stderr, this.stderr]]) {
            let pending = '';
            stream.setEncoding('utf8');
            stream.on('data', (chunk) => {
                pending += chunk;
                let end;
                while ((end = pending.indexOf('\n')) >= 0) {
                    const line = pending.slice(0, end);
                    pending = pending.slice(end + 1);
                    lines.push(line);
                    this.lineWaiters = this.lineWaiters.filter((waiter) => !waiter(line));
                }
            });
        }
    }

    get pid() {
        return this.child.pid;
    }

    // The first output line (stdout or stderr) matching `pattern`, already written or to come.
    waitForLine(pattern, { timeout = 15000 } = {}) {
        const found = [...this.stdout, ...this.stderr].find((line) => pattern.test(line));
        if (found !== undefined) return Promise.resolve(found);
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                reject(new Error(`No line matching ${pattern} within ${timeout} ms.\nstdout:\n${this.stdout.join('\n')}\nstderr:\n${this.stderr.join('\n')}`));
            }, timeout);
            this.lineWaiters.push((line) => {
                if (!pattern.test(line)) return false;
                clearTimeout(timer);
                resolve(line);
                return true;
            });
        });
    }

    // Process ids of the application's WebKit web processes (its renderers).
    async webProcesses() {
        const { stdout } = await run('ps', ['-o', 'pid=,comm=', '--ppid', String(this.pid)]).catch(() => ({ stdout: '' }));
        return stdout.split('\n')
            .map((line) => line.trim().split(/\s+/))
            .filter(([, command]) => command && command.startsWith('WebKitWebProces'))
            .map(([pid]) => Number(pid));
    }

    // Ends the application (SIGTERM, then SIGKILL) and answers how it ended.
    async stop() {
        if (await stop(this.child, APP_STOP_GRACE)) this.killed = true;
        return this.exited;
    }

    // What went wrong with the program, once it has ended: each sanitizer report it wrote, and an
    // exit other than status 0 (every program of the build ends with 0 on SIGTERM as on its own
    // roads out). Empty when all is well.
    async problems() {
        const { code, signal } = await this.exited;
        const who = `${this.name} (pid ${this.pid})`;
        const found = [];
        if (this.killed) found.push(`${who} did not end within ${APP_STOP_GRACE / 1000} s of SIGTERM and was killed`);
        else if (signal !== null) found.push(`${who} ended by ${signal}`);
        else if (code !== 0) found.push(`${who} exited with status ${code}`);
        if (this.sanitizerLogs) {
            for (const report of await sanitizerReports(this.sanitizerLogs)) found.push(`${who} wrote a sanitizer report:\n${report}`);
            // GCC's UBSan runtime writes its reports to standard error whatever log_path says.
            const undefinedBehaviour = this.stderr.findIndex((line) => SANITIZER_REPORT.test(line));
            if (undefinedBehaviour >= 0) {
                found.push(`${who} wrote a sanitizer report:\n${this.stderr.slice(undefinedBehaviour).join('\n')}`);
            }
        }
        return found;
    }
}

// Xvfb names its display once it listens, yet a client started at once has now and then been
// refused ("Failed to open the display"); only hand the display out once a client got through.
async function waitForDisplay(display, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
        try {
            await run('xdotool', ['getdisplaygeometry'], { env: { PATH: process.env.PATH, DISPLAY: display } });
            return;
        } catch (error) {
            if (Date.now() > end) throw new Error(`Xvfb display ${display} accepts no client: ${error.message}`);
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    }
}

// The window managers a session can run, with their command lines. They differ where it shows:
// openbox updates a window's state before its geometry; icewm sends the geometry first and keeps
// a task bar at the bottom of the screen.
const WINDOW_MANAGERS = {
    openbox: ['openbox', '--sm-disable'],
    icewm: ['icewm'],
};

// Starts a window manager on the session's display and waits until it manages the screen (it
// names itself on the root window then): windows made after that are framed, placed and focused
// by it.
async function startWindowManager(env, name) {
    const command = WINDOW_MANAGERS[name];
    if (!command) throw new Error(`No window manager called ${name}`);
    const manager = spawn(command[0], command.slice(1), { env, stdio: 'ignore' });
    const exited = new Promise((resolve) => manager.once('exit', resolve));
    const managing = async () => {
        const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).catch(() => ({ stdout: '' }));
        return /window id # 0x/.test(stdout);
    };
    const end = Date.now() + 10000;
    for (;;) {
        if (await managing()) return manager;
        const ended = await Promise.race([exited.then(() => true), new Promise((resolve) => setTimeout(() => resolve(false), 100))]);
        if (ended) throw new Error(`${name} ended before it managed the screen`);
        if (Date.now() > end) {
            manager.kill('SIGKILL');
            throw new Error(`${name} did not manage the screen within 10 s`);
        }
    }
}

// A Wayland session: weston, its desktop shell and a seat (keyboard and pointer), drawn into the
// session's private Xvfb through weston's X11 backend. The headless backend has no seat at all,
// which no desktop lacks: GTK then warns on every window and no key could ever reach one. The
// application sees only WAYLAND_DISPLAY, so GTK takes its Wayland backend as on a desktop, and keys
// typed with xdotool into weston's output reach the Wayland window that has the focus.
async function startWeston(env, root) {
    const socket = 'wayland-quor';
    const weston = spawn('weston', ['--backend=x11-backend.so', '--use-pixman', `--socket=${socket}`, '--width=1280', '--height=800',
        '--idle-time=0', '--no-config', '--debug', `--log=${path.join(root, 'weston.log')}`], { env, stdio: 'ignore' });
    const exited = new Promise((resolve) => weston.once('exit', resolve));
    const waylandEnv = { ...env, WAYLAND_DISPLAY: socket };
    // Windows that come before the desktop shell's own client has drawn are never mapped: the
    // session is handed out once its background is in the scene.
    const end = Date.now() + 30000;
    for (;;) {
        if (/background for output/.test(await westonScene(waylandEnv))) {
            // weston's seat has the keyboard only while its output window has the X focus, which
            // nothing gives it with no window manager on the X server.
            const { stdout } = await run('xdotool', ['search', '--class', '^Weston Compositor$'], { env });
            await run('xdotool', ['windowfocus', '--sync', stdout.trim().split('\n')[0]], { env });
            return { weston, socket };
        }
        const ended = await Promise.race([exited.then(() => true), new Promise((resolve) => setTimeout(() => resolve(false), 100))]);
        if (ended) throw new Error(`weston ended before its desktop shell was up (see ${root}/weston.log)`);
        if (Date.now() > end) {
            weston.kill('SIGKILL');
            throw new Error('weston\'s desktop shell did not come up within 30 s');
        }
    }
}

// weston's scene graph as text (its debug stream; weston runs with --debug for it).
async function westonScene(env) {
    const { stdout } = await run('weston-debug', ['scene-graph'], { env, timeout: 10000 }).catch(() => ({ stdout: '' }));
    return stdout;
}

// The toplevel windows in weston's scene, i.e. mapped, as {pid, title}.
async function westonToplevels(env) {
    const toplevels = [];
    for (const match of (await westonScene(env)).matchAll(/^\s*View \d+ \(role xdg_toplevel, PID (\d+), surface ID (\d+), top-level window '(.*)'(?: of [^,]*)?, 0x[0-9a-f]+\):$/gm)) {
        toplevels.push({ id: `wayland-surface-${match[2]}`, pid: Number(match[1]), title: match[3] });
    }
    return toplevels;
}

// The pop-ups (menus) in weston's scene, mapped, as {pid}.
async function westonPopups(env) {
    return [...(await westonScene(env)).matchAll(/^\s*View \d+ \(role xdg_popup, PID (\d+),/gm)].map((match) => ({ pid: Number(match[1]) }));
}

// `xvfbArgs`: more options for the X server. `windowManager`: run a real window manager in the
// session, 'openbox' (or true) or 'icewm'; without one, showing a window maps it at once, where the
// application placed it.
// `wayland`: a Wayland session (weston) instead; the application gets no X display.
export async function startSession({ xvfbArgs = [], windowManager = false, wayland = false } = {}) {
    await prepareMachineCaches();
    const root = await fs.mkdtemp(path.join(os.tmpdir(), 'quor-e2e-'));
    const home = path.join(root, 'home');
    const folders = {
        root,
        home,
        config: path.join(home, '.config'),
        data: path.join(home, '.local', 'share'),
        cache: path.join(home, '.cache'),
        downloads: path.join(home, 'Downloads'),
        runtime: path.join(root, 'runtime'),
    };
    for (const folder of Object.values(folders)) await fs.mkdir(folder, { recursive: true });
    await fs.mkdir(path.join(root, SANITIZER_LOGS));
    await fs.chmod(folders.runtime, 0o700);
    await fs.writeFile(path.join(folders.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');

    // -noreset: by default the server resets when its last client leaves, and a client that
    // connects during the reset (the application, just after waitForDisplay's probe) is never
    // answered and waits for ever inside XOpenDisplay.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-noreset', ...xvfbArgs], {
        stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    const display = `:${await firstLine(xvfb.stdio[3], 'Xvfb')}`;
    await waitForDisplay(display);

    const env = {
        PATH: process.env.PATH,
        HOME: home,
        XDG_CONFIG_HOME: folders.config,
        XDG_DATA_HOME: folders.data,
        XDG_CACHE_HOME: folders.cache,
        XDG_RUNTIME_DIR: folders.runtime,
        DISPLAY: display,
        LANG: 'C.UTF-8',
        // No accessibility bus: nothing in the tests needs it, and it would start more daemons.
        NO_AT_BRIDGE: '1',
        GDK_BACKEND: 'x11',
        ...MACHINE_CACHE_ENV,
        ...Object.fromEntries(SANITIZER_OPTIONS
            .filter((name) => process.env[name] !== undefined).map((name) => [name, process.env[name]])),
        // A benchmark of first paints asks for the shader cache of a machine that has never drawn
        // them, as a new user's has.
        ...(process.env.QUOR_SESSION_FRESH_SHADER_CACHE ? { MESA_SHADER_CACHE_DIR: path.join(root, 'mesa-shaders') } : {}),
    };
    const dbus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
        env,
        stdio: ['ignore', 'pipe', 'ignore'],
    });
    dbus.stdout.setEncoding('utf8');
    env.DBUS_SESSION_BUS_ADDRESS = await firstLine(dbus.stdout, 'dbus-daemon');

    const apps = [];
    const helpers = [];
    if (windowManager) helpers.push(await startWindowManager(env, windowManager === true ? 'openbox' : windowManager));
    // On Wayland, DISPLAY stays in `env` for the tools (xdotool types into weston's output, import
    // takes it) and only launched programs lose it.
    let compositor = null;
    if (wayland) {
        delete env.GDK_BACKEND;
        compositor = await startWeston(env, root);
        env.WAYLAND_DISPLAY = compositor.socket;
    }
    return {
        ...folders,
        display,
        // The Wayland socket's name in a Wayland session, else undefined.
        wayland: compositor?.socket,
        env,
        // Starts an executable of the build with the session's environment (plus `extraEnv`), in
        // HOME or in `cwd`. When the session closes, the program is stopped, and a sanitizer report
        // it wrote or an exit status other than 0 fails the closing.
        launch(name, args = [], { env: extraEnv = {}, cwd = home } = {}) {
            const launchEnv = { ...env, ...extraEnv };
            if (wayland && !('DISPLAY' in extraEnv)) delete launchEnv.DISPLAY;
            // The accessibility bridge's leaks are told by a frame that only the slow unwinder
            // reaches (tests/e2e/leaks.supp); only programs that load the bridge pay for it.
            if (launchEnv.NO_AT_BRIDGE === '0' && launchEnv.ASAN_OPTIONS !== undefined) {
                launchEnv.ASAN_OPTIONS += ':fast_unwind_on_malloc=0';
            }
            const sanitizerLogs = launchEnv.ASAN_OPTIONS === undefined && launchEnv.UBSAN_OPTIONS === undefined
                ? null : path.join(root, SANITIZER_LOGS, `${path.basename(name)}-${apps.length + 1}`);
            if (sanitizerLogs) {
                for (const option of SANITIZER_OPTIONS.filter((option) => launchEnv[option] !== undefined)) {
                    launchEnv[option] += `:log_path=${sanitizerLogs}`;
                }
            }
            const child = spawn(executable(name), args, {
                env: launchEnv,
                cwd,
                stdio: ['ignore', 'pipe', 'pipe'],
            });
            const app = new AppProcess(child, display, { name: path.basename(name), sanitizerLogs });
            apps.push(app);
            return app;
        },
        // Starts a helper program (a stand-in for a desktop service, say) with the session's
        // environment; it is stopped when the session closes.
        spawnHelper(command, args = [], options = {}) {
            const child = spawn(command, args, { env, cwd: home, stdio: 'ignore', ...options });
            helpers.push(child);
            return child;
        },
        // Ids of the windows titled exactly `title` that are viewable (mapped) on the display. The
        // tray icon's window carries the product's name too; docked in an X11 tray, it is no window
        // of the user's and is left out.
        async visibleWindows(title) {
            if (wayland) return (await westonToplevels(env)).filter((window) => window.title === title).map((window) => window.id);
            const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
            // xdotool exits 1 when nothing matches.
            const result = await run('xdotool', ['search', '--onlyvisible', '--name', `^${escaped}$`], { env })
                .catch(() => ({ stdout: '' }));
            const ids = result.stdout.split('\n').filter(Boolean);
            const docked = await Promise.all(ids.map(async (id) => {
                const { stdout } = await run('xprop', ['-id', id, '_XEMBED_INFO'], { env }).catch(() => ({ stdout: '' }));
                return /_XEMBED_INFO\(/.test(stdout);
            }));
            return ids.filter((id, index) => !docked[index]);
        },
        // Ids of the viewable (mapped) windows of the process `pid`.
        async visibleWindowsOf(pid) {
            if (wayland) return (await westonToplevels(env)).filter((window) => window.pid === pid).map((window) => window.id);
            // xdotool exits 1 when nothing matches.
            const result = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { env })
                .catch(() => ({ stdout: '' }));
            return result.stdout.split('\n').filter(Boolean);
        },
        // How many pop-up menus of the process `pid` are mapped (Wayland sessions only).
        async popupsOf(pid) {
            if (!wayland) throw new Error('popupsOf reads a Wayland session\'s scene');
            return (await westonPopups(env)).filter((popup) => popup.pid === pid).length;
        },
        // A PNG of the whole screen, written to `file`.
        async screenshot(file) {
            await run('import', ['-display', display, '-window', 'root', `png:${file}`]);
            return file;
        },
        // The colour of one pixel of the screen, as "r,g,b" (0-255).
        async pixel(x, y) {
            const file = path.join(root, `pixel-${Date.now()}.png`);
            await this.screenshot(file);
            const { stdout } = await run('convert', [file, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
            const match = /\((\d+),(\d+),(\d+)/.exec(stdout.split('\n')[1] ?? '');
            return match ? `${match[1]},${match[2]},${match[3]}` : null;
        },
        // Stops the session bus under whatever still uses it, as a logout does.
        async stopBus() {
            await stop(dbus);
        },
        // Ends the X server under whatever still uses it, as a logout that takes the server down
        // first or a dropped `ssh -X` does.
        async stopDisplay() {
            await stop(compositor ? compositor.weston : xvfb);
        },
        // Ends everything; fails, once all has ended, when a program launched in the session
        // ended badly or wrote a sanitizer report.
        async close() {
            for (const app of apps) await app.stop();
            const problems = [];
            for (const app of apps) problems.push(...await app.problems());
            for (const helper of helpers) await stop(helper);
            await stop(compositor?.weston);
            await stop(dbus);
            await stop(xvfb);
            // WebKit's helper processes may still be writing their caches for a moment after the
            // application has gone.
            if (!process.env.QUOR_E2E_KEEP) await fs.rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
            if (problems.length > 0) throw new Error(`The session's programs did not end well:\n${problems.join('\n')}`);
        },
    };
}
