// Figures for the page scripts in Debian's chromium (headless), printed as a table:
//   - find in page on a generated page of about 1 MB of text with well over 1000 matches: one
//     search as a user makes it (open the panel, type, wait for the counter, so the 120 ms
//     debounce is part of it), the search alone inside the page (highlight API and the mark
//     fallback), and stepping through the matches (in the page, and with Ctrl+G key presses);
//   - what the page scripts add to a page load: DOMContentLoaded and load times of the same page
//     with and without them, loaded alternately in the same run, and the time spent in the
//     DOMContentLoaded listeners (the page_events set-up runs there).
//
//   node bench/page_scripts.mjs [--runs N]
import { html, startHarness } from '../tests/pages/harness/index.mjs';

const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 15;
const STEPS = 200;

const WORDS = ['lorem', 'ipsum', 'dolor', 'sit', 'amet', 'consectetur', 'adipiscing', 'elit', 'sed', 'do'];

// About 1 MB of text in paragraphs and list items with some inline markup; "quorneedle" every
// few hundred bytes gives several thousand matches, so the 1000-match cap is reached.
function bigPage(targetBytes = 1_000_000) {
    const parts = [];
    let size = 0;
    let seed = 7;
    const random = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed / 2147483648;
    };
    for (let paragraph = 0; size < targetBytes; paragraph++) {
        const words = [];
        for (let i = 0; i < 60; i++) words.push(WORDS[Math.floor(random() * WORDS.length)]);
        words[Math.floor(random() * 60)] = 'quorneedle';
        const text = words.join(' ');
        size += text.length;
        parts.push(paragraph % 5 === 0
            ? `<ul><li>${text.slice(0, 200)}</li><li><b>${text.slice(200)}</b></li></ul>`
            : `<p>${text.slice(0, 150)}<em>${text.slice(150, 220)}</em>${text.slice(220)}</p>`);
    }
    return { body: html(`<main>${parts.join('\n')}</main>`), textBytes: size };
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const ms = (value) => `${value.toFixed(1)} ms`;

async function findFigures(h, url) {
    const qp = await h.open(url, { scripts: ['inject_style', 'find'], config: { enable_find: true } });
    const { page } = qp;

    const userSearch = [];
    for (let run = 0; run < RUNS; run++) {
        await page.evaluate(() => {
            window.quorFind.close();
            const input = document.querySelector('#quor-find-panel input');
            if (input) input.value = '';
        });
        const started = Date.now();
        await page.keyboard.press('Control+f');
        await page.waitForFunction(() => document.activeElement?.type === 'search');
        await page.keyboard.type('quorneedle');
        await page.waitForFunction(() =>
            document.querySelector('[data-quor-find-counter]')?.textContent === '1/1000+', null, { polling: 'raf' });
        userSearch.push(Date.now() - started);
    }

    const inPage = await page.evaluate(({ runs, steps }) => {
        const quorFind = window.quorFind;
        const time = (fn) => {
            const start = performance.now();
            fn();
            return performance.now() - start;
        };
        quorFind.open();
        const search = [];
        for (let run = 0; run < runs; run++) search.push(time(() => quorFind.search('quorneedle')));
        const stepping = time(() => { for (let i = 0; i < steps; i++) quorFind.next(); }) / steps;
        const state = quorFind.getState();
        Object.defineProperty(CSS, 'highlights', { value: undefined, configurable: true });
        const marks = [];
        for (let run = 0; run < runs; run++) marks.push(time(() => quorFind.search('quorneedle')));
        const markStepping = time(() => { for (let i = 0; i < steps; i++) quorFind.next(); }) / steps;
        const close = time(() => quorFind.close());
        return { search, stepping, marks, markStepping, close, state };
    }, { runs: RUNS, steps: STEPS });
    await qp.close();

    // Stepping as the user does it: Ctrl+G until the counter shows the next position.
    const keys = await h.open(url, { scripts: ['inject_style', 'find'], config: { enable_find: true } });
    await keys.page.evaluate(() => { window.quorFind.open(); window.quorFind.search('quorneedle'); });
    const keySteps = [];
    for (let i = 0; i < 50; i++) {
        const expected = `${i + 2}/1000+`;
        const started = Date.now();
        await keys.page.keyboard.press('Control+g');
        await keys.page.waitForFunction((text) =>
            document.querySelector('[data-quor-find-counter]').textContent === text, expected, { polling: 'raf' });
        keySteps.push(Date.now() - started);
    }
    await keys.close();
    return { userSearch, keySteps, ...inPage };
}

// One page with the scripts and one without, each kept open and loaded again in turn, so process
// and context start-up stay out of the figures.
async function loadFigures(h, url) {
    const timings = { without: [], with: [] };
    const pages = {
        without: await h.open(null, { scripts: [] }),
        with: await h.open(null, { config: { enable_find: true } }),
    };
    for (let run = 0; run <= RUNS; run++) {
        for (const name of run % 2 ? ['with', 'without'] : ['without', 'with']) {
            const { page } = pages[name];
            await page.goto(url, { waitUntil: 'load' });
            await page.waitForFunction(() => performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0);
            const timing = await page.evaluate(() => {
                const entry = performance.getEntriesByType('navigation')[0];
                return {
                    dcl: entry.domContentLoadedEventEnd,
                    handlers: entry.domContentLoadedEventEnd - entry.domContentLoadedEventStart,
                    load: entry.loadEventEnd,
                    installed: !!window.quorFind,
                };
            });
            if (timing.installed !== (name === 'with')) throw new Error(`page scripts ${name}: not as asked`);
            // The first load of each page warms its renderer and is left out.
            if (run > 0) timings[name].push(timing);
        }
    }
    await Promise.all(Object.values(pages).map((qp) => qp.close()));
    return timings;
}

const h = await startHarness();
try {
    const big = bigPage();
    const bigUrl = h.a.serve('/big.html', big.body);
    const smallUrl = h.a.serve('/small.html', html(`<main>${'<p>A short paragraph of an ordinary page.</p>'.repeat(40)}</main>`));

    const find = await findFigures(h, bigUrl);
    console.log(`find in page: ${(big.body.length / 1e6).toFixed(2)} MB page, ${(big.textBytes / 1e6).toFixed(2)} MB of text, ` +
        `${find.state.matchCount}${find.state.truncated ? '+' : ''} matches; medians of ${RUNS} runs`);
    console.log(`  user search (Ctrl+F, type 10 letters, counter shown; includes the 120 ms debounce)  ${ms(median(find.userSearch))}`);
    console.log(`  search alone, highlight API                                                           ${ms(median(find.search))}`);
    console.log(`  search alone, mark fallback                                                           ${ms(median(find.marks))}`);
    console.log(`  one step (next), highlight API, mean of ${STEPS}                                          ${ms(find.stepping)}`);
    console.log(`  one step (next), mark fallback, mean of ${STEPS}                                          ${ms(find.markStepping)}`);
    console.log(`  one step with Ctrl+G until the counter changes, median of 50                          ${ms(median(find.keySteps))}`);
    console.log(`  close (clear 1000 marks, merge text)                                                  ${ms(find.close)}`);

    for (const [label, url] of [['small page', smallUrl], ['1 MB page', bigUrl]]) {
        const load = await loadFigures(h, url);
        const row = (name) => ({
            dcl: median(load[name].map((t) => t.dcl)),
            handlers: median(load[name].map((t) => t.handlers)),
            done: median(load[name].map((t) => t.load)),
        });
        const without = row('without');
        const withScripts = row('with');
        console.log(`page load, ${label} (medians of ${RUNS} alternating loads, from navigation start)`);
        const line = (label, { dcl, handlers, done }) =>
            console.log(`  ${label.padEnd(22)} DOMContentLoaded ${ms(dcl)} (its listeners ${ms(handlers)})   load ${ms(done)}`);
        line('without page scripts', without);
        line('with page scripts', withScripts);
        line('added', {
            dcl: withScripts.dcl - without.dcl,
            handlers: withScripts.handlers - without.handlers,
            done: withScripts.done - without.done,
        });
    }
} finally {
    await h.close();
}
