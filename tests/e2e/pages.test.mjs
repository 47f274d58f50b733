// Page behaviours as the shipped engine paints and the window system moves them (variant
// tests/documents/pages: find on, no window decorations, start URL http://127.0.0.1:47651/page.html):
// the find highlights on screen and the drag strip.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';

import { page, siteAndSessions, waitFor } from './harness/index.mjs';

const run = promisify(execFile);
const APPLICATION = 'quor-test-pages';

const fixture = siteAndSessions();
const xdotool = (...args) => run('xdotool', args, { env: fixture.session.env });

// Serves the start page, launches the application and answers its window once the page is shown.
async function launch(body, head = '') {
    fixture.site.serve('/page.html', page(body, { head: `<style>html, body { margin: 0; background: #fff; }</style>${head}` }));
    const app = await (await fixture.startSession()).launch(APPLICATION);
    const [windowId] = await waitFor(async () => {
        const { stdout } = await xdotool('search', '--onlyvisible', '--pid', String(app.pid)).catch(() => ({ stdout: '' }));
        const ids = stdout.split('\n').filter(Boolean);
        return ids.length > 0 && ids;
    }, 'the main window');
    await fixture.reports.wait('loaded');
    return { app, windowId };
}

const LOADED = `<script>addEventListener('load', () => quorReport('loaded', true));</script>`;

// The colours of several points of one screenshot, as "white", "match" (the find highlight),
// "active" (the active match) or the raw "r,g,b". Text is transparent, so a highlight shows whole.
async function colours(points) {
    const file = path.join(fixture.session.home, `shot-${Date.now()}.png`);
    await fixture.session.screenshot(file);
    const format = points.map(([x, y]) => `%[pixel:p{${x},${y}}]`).join(' ');
    const { stdout } = await run('convert', [file, '-depth', '8', '-format', format, 'info:']);
    return stdout.trim().split(' ').map((text) => {
        // "srgb(r,g,b)", or "gray(v)" for a grey.
        const numbers = (text.match(/\d+/g) ?? []).map(Number);
        const [r, g, b] = numbers.length === 1 ? [numbers[0], numbers[0], numbers[0]] : numbers;
        if (r > 240 && g > 240 && b > 240) return 'white';
        if (r > 230 && g > 200 && b > 80 && b < 160) return 'match';
        if (r > 230 && g > 120 && g < 190 && b < 70) return 'active';
        return `${r},${g},${b}`;
    });
}

describe('find in page, as painted', { concurrency: false }, () => {
    // Five "apple" words down the left, three "pear" words down the right, one per line.
    const word = (text, left, index) => `<div style="position: absolute; left: ${left}px; top: ${120 + index * 80}px;
        font: 40px monospace; color: transparent">${text}</div>`;
    const apples = [0, 1, 2, 3, 4].map((i) => [90, 140 + i * 80]);
    const pears = [0, 1, 2].map((i) => [430, 140 + i * 80]);
    const body = [0, 1, 2, 3, 4].map((i) => word('apple', 60, i)).join('')
        + [0, 1, 2].map((i) => word('pear', 400, i)).join('') + LOADED
        + `<script>document.addEventListener('focusin', (event) => quorReport('focus', event.target.type));</script>`;

    const expectPainted = async (expected, what) => {
        let last;
        try {
            await waitFor(async () => {
                last = await colours([...apples, ...pears]);
                return JSON.stringify(last) === JSON.stringify(expected);
            }, what, { timeout: 10000 });
        } catch (error) {
            assert.deepEqual(last, expected, what);
            throw error;
        }
    };
    const only = (count, activeAt) => Array.from({ length: count }, (_, i) => (i === activeAt ? 'active' : 'match'));

    test('one match is painted active as Enter steps, and a new query leaves no old highlight, also with Enter at once', async () => {
        const { windowId } = await launch(body);
        await xdotool('windowfocus', '--sync', windowId);
        await xdotool('key', 'ctrl+f');
        await fixture.reports.wait('focus', { where: (report) => report.value === 'search' });
        await xdotool('type', '--delay', '20', 'apple');
        await expectPainted([...only(5, 0), 'white', 'white', 'white'], 'the first apple active');
        for (let step = 1; step < 5; step += 1) {
            await xdotool('key', 'Return');
            await expectPainted([...only(5, step), 'white', 'white', 'white'], `apple ${step + 1} active`);
        }
        await xdotool('key', 'ctrl+a');
        // Enter right after the last letter, before the typed search would run, steps the pears.
        await xdotool('key', '--delay', '20', 'p', 'e', 'a', 'r', 'Return');
        await expectPainted(['white', 'white', 'white', 'white', 'white', ...only(3, 1)], 'only the pears, the second active');
    });
});

describe('the drag strip', { concurrency: false }, () => {
    const geometry = async (id) => {
        const { stdout } = await xdotool('getwindowgeometry', '--shell', id);
        const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(stdout)[1]);
        return { x: value('X'), y: value('Y') };
    };

    test('a quick click does not leave the window following the pointer', async () => {
        // The page asks to drag too, after the strip did; once its answer is back, the strip's
        // request has been handled. The pointer moving over the page afterwards reaches the page
        // only when no move holds the pointer.
        const { windowId } = await launch(`<p>page</p>${LOADED}<script>
            addEventListener('load', () => {
                document.getElementById('quor-top-dom').addEventListener('mousedown', () =>
                    window.quorShell.currentWindow.startDragging().then(() => quorReport('asked', true)));
                document.addEventListener('mousemove', (event) => {
                    if (event.clientY > 200) quorReport('moved', event.clientY);
                });
            });
        </script>`);
        const before = await geometry(windowId);
        await xdotool('mousemove', '--sync', String(before.x + 300), String(before.y + 5));
        await xdotool('click', '1');
        await fixture.reports.wait('asked');
        await xdotool('mousemove', '--sync', String(before.x + 400), String(before.y + 300));
        await fixture.reports.wait('moved');
        assert.deepEqual(await geometry(windowId), before);
    });
});
