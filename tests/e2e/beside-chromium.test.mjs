// The roads a site's pages take to open something (forms and links with a target, a form posted
// into a named pop-up, pop-ups a moment after the click and none without one, frames' links and
// their moves of the top window, downloads from frames), each run in Debian's chromium as an
// application window (--app, a fresh profile) and in Quor, side by side. Each case prints both
// outcomes; Quor must reach what chromium reaches: the same address with the same method and
// body (or the same file), in a frame where chromium shows it in a frame. Where else each one
// shows it may differ by design: Quor hands an address outside the site to the system browser
// and never shows one in its own windows, and without further windows shows the site's own
// pages in its window.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

import { PORT_A, PORT_B, page, registerHandler, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const fixture = siteAndSessions({ secondSite: true });
const A = `http://127.0.0.1:${PORT_A}`;
const B = `http://127.0.0.1:${PORT_B}`;
// The start address both application variants name (tests/documents/popups, .../windows).
const START = `${A}/start.html`;
const PATIENCE_MS = 30000;

// Page layout shared by both engines: the page's own button fills the left, a frame sits at
// 450..700 x 0..400 with a button that fills it.
const FILL = 'style="position:fixed;inset:0;width:100%;height:100%"';
const PAGE_POINT = { x: 200, y: 200 };
const FRAME_POINT = { x: 575, y: 200 };
const ownButton = (onclick, extra = '') => `<div style="position:fixed;left:0;top:0;width:400px;height:100%">
    <button id="go" ${FILL} onclick="${onclick.replaceAll('"', '&quot;')}">go</button></div>${extra}`;
const frame = (src) => `<iframe src="${src}" style="position:fixed;left:450px;top:0;width:250px;height:400px;border:0"></iframe>`;
const frameButton = (onclick, extra = '') => page(`<button ${FILL} onclick="${onclick.replaceAll('"', '&quot;')}">act</button>${extra}
    <script>quorReport('frame', location.href);</script>`);
const popUp = (url) => `quorReport('opened', window.open('${url}', 'auth', 'width=400,height=300') !== null)`;

// What each case serves: `start` the site's page, `frames` pages of the frames by address; `act`
// where the user clicks (none: no click at all); `arrives` the address whose request (or hand-off
// to the system browser) is the outcome, `download` the file name instead; `refused` a report
// whose value false says the page was told no, so that "nothing" is an event as well;
// `notLanded` names what Quor's side still waits for (the case runs and prints, as a to-do).
const CASES = [
    {
        name: 'a form with target=_blank, further windows off',
        notLanded: 'forms and named targets routed as links',
        app: 'quor-test-windows',
        start: ownButton("document.getElementById('f').submit()",
            `<form id="f" action="${A}/dest/blank-form" target="_blank"><input name="q" value="1"></form>`),
        act: 'page', arrives: '/dest/blank-form',
    },
    {
        name: 'a link to a named window, further windows off',
        notLanded: 'forms and named targets routed as links',
        app: 'quor-test-windows',
        start: `<a href="${A}/dest/named-link" target="foo" ${FILL}>named</a>`,
        act: 'page', arrives: '/dest/named-link',
    },
    {
        name: 'a form POST into the pop-up the page just opened',
        notLanded: 'the engine\'s request kept for a pop-up',
        app: 'quor-test-popups',
        start: ownButton("window.open('/dest/mailbox?_extwin=1', 'compose', 'width=500,height=400'); document.getElementById('f').submit()",
            `<form id="f" method="post" action="${A}/dest/compose" target="compose"><input name="text" value="hello"></form>`),
        act: 'page', arrives: '/dest/compose',
    },
    {
        name: 'a pop-up 50 ms after the click (after a fetch)',
        notLanded: 'pop-ups up to 5 s after the press',
        app: 'quor-test-popups',
        start: ownButton(`fetch('/slow').then(() => ${popUp('/dest/popup-50ms')})`),
        act: 'page', arrives: '/dest/popup-50ms', refused: 'opened',
    },
    {
        name: 'a pop-up 1 s after the click',
        notLanded: 'pop-ups up to 5 s after the press',
        app: 'quor-test-popups',
        start: ownButton(`setTimeout(() => ${popUp('/dest/popup-1s')}, 1000)`),
        act: 'page', arrives: '/dest/popup-1s', refused: 'opened',
    },
    {
        name: 'a pop-up 4 s after the click',
        notLanded: 'pop-ups up to 5 s after the press',
        app: 'quor-test-popups',
        start: ownButton(`setTimeout(() => ${popUp('/dest/popup-4s')}, 4000)`),
        act: 'page', arrives: '/dest/popup-4s', refused: 'opened',
    },
    {
        name: 'no pop-up without a click',
        app: 'quor-test-popups',
        start: `<script>setTimeout(() => ${popUp('/dest/popup-unasked')}, 1000);</script>`,
        act: null, arrives: '/dest/popup-unasked', refused: 'opened',
    },
    {
        name: "a frame of another origin: its link to a page outside the site",
        app: 'quor-test-windows',
        start: frame(`${B}/frame.html`),
        frames: { '/frame.html': page(`<a href="${B}/dest/frame-link" ${FILL}>away</a><script>quorReport('frame', 1);</script>`) },
        act: 'frame', arrives: '/dest/frame-link',
    },
    {
        name: 'a frame of another origin moves the top window on its press',
        notLanded: 'a frame moving the top window outside the site',
        app: 'quor-test-windows',
        start: frame(`${B}/frame.html`),
        frames: { '/frame.html': frameButton(`top.location.href = '${B}/dest/frame-top-pressed'`) },
        act: 'frame', arrives: '/dest/frame-top-pressed',
    },
    {
        name: 'a frame of the site moves the top window without a press',
        app: 'quor-test-windows',
        start: frame(`${A}/own-frame.html`),
        frames: { '/own-frame.html': page(`<script>top.location.href = '${A}/dest/own-frame-top';</script>`) },
        act: null, arrives: '/dest/own-frame-top',
    },
    {
        name: 'a download from a frame of the site',
        app: 'quor-test-windows',
        start: frame(`${A}/own-frame.html`),
        frames: { '/own-frame.html': page(`<a href="/files/own-frame.txt" ${FILL}>file</a><script>quorReport('frame', 1);</script>`) },
        act: 'frame', download: 'own-frame.txt',
    },
    {
        name: 'a download from a frame of another origin on its press',
        app: 'quor-test-windows',
        start: frame(`${B}/frame.html`),
        frames: { '/frame.html': page(`<a href="/files/other-frame.txt" ${FILL}>file</a><script>quorReport('frame', 1);</script>`) },
        act: 'frame', download: 'other-frame.txt',
    },
];

// Serves a case's pages on both sites and records what reaches its destinations.
function serveCase(c) {
    const arrivals = [];
    const destination = (request, response) => {
        let body = '';
        request.on('data', (chunk) => { body += chunk; });
        request.on('end', () => {
            const origin = `http://${request.headers.host}`;
            arrivals.push({
                method: request.method, url: `${origin}${new URL(request.url, origin).pathname}`, origin, body,
                inFrame: request.headers['sec-fetch-dest'] === 'iframe',
            });
            response.writeHead(200, { 'content-type': 'text/html' });
            response.end(page('<p>arrived</p>'));
        });
    };
    const servedFrames = c.frames ?? {};
    for (const site of [fixture.site, fixture.siteB]) {
        for (const [at, content] of Object.entries(servedFrames)) site.serve(at, content);
        if (c.arrives) site.serve(c.arrives, destination);
        site.serve('/dest/mailbox', destination);
        if (c.download) {
            site.serve(`/files/${c.download}`, {
                body: `${c.download} contents`, type: 'text/plain',
                headers: { 'content-disposition': `attachment; filename="${c.download}"` },
            });
        }
    }
    fixture.site.serve('/slow', (request, response) => setTimeout(() => response.end('ok'), 50));
    fixture.site.serve('/start.html', page(`${c.start}<script>quorReport('start', location.href);</script>`));
    return arrivals;
}

// The outcome once it is there: the destination's request ("GET http://.../dest/x", with a body),
// the address handed to the system browser, the file saved, or "nothing" once the page was
// refused. In Quor (`inApplication`), a page outside the site never shows in its windows.
async function outcome(c, { arrivals, browser, download, inApplication = false }) {
    return waitFor(async () => {
        if (c.download) {
            const saved = await download();
            if (saved) return `download ${saved}`;
        }
        const arrived = arrivals.find((a) => a.url.endsWith(c.arrives));
        if (arrived) {
            const where = arrived.inFrame ? ' in the frame' : '';
            const outside = inApplication && !arrived.inFrame && arrived.origin !== A ? ' (a page outside the site in a window of the application)' : '';
            return `${arrived.method} ${arrived.url}${arrived.body ? ` ${arrived.body}` : ''}${where}${outside}`;
        }
        const handed = ((await browser?.()) ?? '').split('\n').find((line) => line.endsWith(c.arrives));
        if (handed) return `GET ${handed} (system browser)`;
        const refusal = c.refused && fixture.reports.list.find((r) => r.name === c.refused);
        if (refusal && refusal.value === false) return 'nothing';
        return null;
    }, `the outcome of "${c.name}"`, { timeout: PATIENCE_MS });
}

async function inChromium(c) {
    const arrivals = serveCase(c);
    const profile = await fs.mkdtemp(path.join(os.tmpdir(), 'quor-beside-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.QUOR_CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        acceptDownloads: true,
        // Playwright turns chromium's pop-up blocker off by default; a user's chromium has it.
        ignoreDefaultArgs: ['--disable-popup-blocking'],
        viewport: { width: 1200, height: 780 },
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
            '--disable-sync', '--no-first-run', `--app=${START}`],
    });
    try {
        const downloads = [];
        const watch = (p) => p.on('download', (d) => downloads.push(d.suggestedFilename()));
        context.pages().forEach(watch);
        context.on('page', watch);
        await fixture.reports.wait('start', { timeout: PATIENCE_MS });
        const [main] = context.pages();
        if (c.frames && c.act === 'frame') await fixture.reports.wait('frame', { timeout: PATIENCE_MS });
        if (c.act) {
            const at = c.act === 'frame' ? FRAME_POINT : PAGE_POINT;
            await main.mouse.click(at.x, at.y);
        }
        return await outcome(c, { arrivals, download: async () => downloads[0] });
    } finally {
        await context.close();
        await fs.rm(profile, { recursive: true, force: true });
    }
}

async function inQuor(c) {
    const arrivals = serveCase(c);
    const session = await fixture.startSession();
    const browserFile = path.join(session.root, 'browser.txt');
    await registerHandler(session, 'x-scheme-handler/http', browserFile);
    const app = session.launch(c.app);
    await fixture.reports.wait('start', { timeout: PATIENCE_MS });
    const [main] = await waitFor(async () => {
        const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { env: session.env })
            .catch(() => ({ stdout: '' }));
        const shown = stdout.split('\n').filter(Boolean);
        return shown.length === 1 && shown;
    }, 'the main window');
    if (c.frames && c.act === 'frame') await fixture.reports.wait('frame', { timeout: PATIENCE_MS });
    if (c.act) {
        const at = c.act === 'frame' ? FRAME_POINT : PAGE_POINT;
        await run('xdotool', ['mousemove', '--window', main, String(at.x), String(at.y), 'click', '1'], { env: session.env });
    }
    return outcome(c, {
        arrivals, inApplication: true,
        browser: () => fs.readFile(browserFile, 'utf8').catch(() => ''),
        download: async () => (await fs.readdir(session.downloads).catch(() => [])).find((name) => name === c.download),
    });
}

describe('road cases beside chromium as an application window', { concurrency: false }, () => {
    for (const c of CASES) {
        test(c.name, { todo: c.notLanded && `Quor's side not on main yet: ${c.notLanded}` }, async () => {
            const chromiumOutcome = await inChromium(c);
            console.log(`${c.name}\n    chromium: ${chromiumOutcome}`);
            fixture.reports.list.length = 0;
            const quorOutcome = await inQuor(c).catch((error) => {
                console.log(`    quor:     ${error.message}`);
                throw error;
            });
            console.log(`    quor:     ${quorOutcome}`);
            assert.equal(quorOutcome.replace(' (system browser)', ''), chromiumOutcome);
        });
    }
});
