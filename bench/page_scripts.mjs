// Figures for the page scripts, printed as tables:
//   - what the page scripts add to a page load, in Debian's chromium (headless) and in WebKitGTK
//     (the page-test host, which installs them exactly as the application's windows do): the time
//     to the page's first own script (so the document-start scripts themselves), to the end of
//     DOMContentLoaded (and the time spent in its listeners, where the page_events set-up runs)
//     and to the end of load, on a small page and on a 1 MB page, each against the same page
//     without the scripts, loaded in turns in the same run;
//   - Ctrl+F to the find panel painted, the first time in a document and later (panel made);
//   - find in page in chromium on the 1 MB page with well over 1000 matches: one search as a user
//     makes it (open the panel, type, wait for the counter, so the 120 ms debounce is part of it),
//     the search alone inside the page (highlight API and the mark fallback), and stepping through
//     the matches (in the page, and with Ctrl+G key presses).
//   With --profile: the load figures once more with each script left out in turn (what each one
//   costs is the difference to all of them) and with each script alone.
//
//   node bench/page_scripts.mjs [--runs N] [--engines chromium,webkitgtk] [--profile] [--no-find]
import { PAGE_SCRIPTS, html, startHarness } from '../tests/pages/harness/index.mjs';

const argument = (name) => {
    const at = process.argv.indexOf(name);
    return at > 0 ? process.argv[at + 1] : undefined;
};
const RUNS = Number(argument('--runs') ?? 15);
const ENGINES = (argument('--engines') ?? 'chromium,webkitgtk').split(',');
const PROFILE = process.argv.includes('--profile');
const FIND = !process.argv.includes('--no-find');
const STEPS = 200;
// A loaded machine can take far longer than a test would wait for a 1 MB page.
const PATIENCE_MS = 120000;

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
    const content = `<main>${parts.join('\n')}</main>`;
    return { body: html(content, MEASURE_SCRIPT), content, textBytes: size };
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The middle half of the values: how far apart the turns' own differences lie, so that a figure
// the machine's load scatters by more than the goal is not read as the scripts' cost.
function quartiles(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
    return [at(0.25), at(0.75)];
}

const ms = (value) => `${value.toFixed(1)} ms`;

async function findFigures(h, url) {
    const qp = await h.open(url, { engine: 'chromium', scripts: ['inject_style', 'find'], config: { enable_find: true } });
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
    const keys = await h.open(url, { engine: 'chromium', scripts: ['inject_style', 'find'], config: { enable_find: true } });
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

// Measured by the page itself: when its first own script ran, and for Ctrl+F the time from the
// key's event to the first frame drawn with the panel shown (the task after that frame's
// animation callbacks, which come just before it is drawn).
const MEASURE_SCRIPT = `<script>
window.__benchFirstScript = performance.now();
addEventListener('keydown', (event) => {
    if (!event.ctrlKey || event.key.toLowerCase() !== 'f') return;
    const now = performance.now();
    const pressed = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
    const painted = () => requestAnimationFrame(() => {
        const panel = document.getElementById('quor-find-panel');
        if (!panel || !panel.hasAttribute('data-visible')) return painted();
        setTimeout(() => { window.__benchPanel = performance.now() - pressed; });
    });
    painted();
}, true);
// Registered after the find script's listener on the window: runs once it has handled the key.
addEventListener('keydown', (event) => {
    if (event.ctrlKey && event.key.toLowerCase() === 'f') window.__benchHandled = performance.now() - event.timeStamp;
});
</script>`;

// The page scripts as the window builder installs them, or none (the fake shell and the
// configuration script stay: the application's page API is there either way).
const ALL = { config: { enable_find: true } };
const NONE = { scripts: [] };

// Loads of `url` with each set of options in `variants` in turns of order; one uncounted load of
// each first warms the engine. Chromium keeps one page per variant open (no renderer start in the
// figures); the WebKitGTK host has one web view, whose scripts are set again before each load.
async function loadFigures(h, engine, url, variants) {
    const names = Object.keys(variants);
    const timings = Object.fromEntries(names.map((name) => [name, []]));
    const kept = new Map();
    const pageFor = async (name) => {
        if (engine !== 'chromium') return h.open(null, { ...variants[name], engine });
        if (!kept.has(name)) kept.set(name, await h.open(null, { ...variants[name], engine }));
        return kept.get(name);
    };
    for (let run = 0; run <= RUNS; run++) {
        for (const name of run % 2 ? [...names].reverse() : names) {
            const qp = await pageFor(name);
            await qp.page.goto(url, { waitUntil: 'load', timeout: PATIENCE_MS });
            await qp.page.waitForFunction(() => performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0,
                null, { timeout: PATIENCE_MS });
            const timing = await qp.page.evaluate(() => {
                const entry = performance.getEntriesByType('navigation')[0];
                return {
                    start: window.__benchFirstScript,
                    dcl: entry.domContentLoadedEventEnd,
                    handlers: entry.domContentLoadedEventEnd - entry.domContentLoadedEventStart,
                    load: entry.loadEventEnd,
                    installed: !!window.quorFind,
                };
            });
            if (engine !== 'chromium') await qp.close();
            const findAsked = !variants[name].scripts || variants[name].scripts.includes('find');
            if (timing.installed !== findAsked) throw new Error(`page scripts ${name}: not as asked`);
            if (run > 0) timings[name].push(timing);
        }
    }
    await Promise.all([...kept.values()].map((qp) => qp.close()));
    return timings;
}

// Medians of each variant's figures, and what each adds to `base`: the median of the differences
// (and ratios) of the loads of one round, since a busy machine's load changes more between rounds
// than within one.
function summary(timings, base) {
    const figures = {};
    for (const [name, runs] of Object.entries(timings)) {
        figures[name] = {};
        for (const [key] of FIGURES) {
            const differences = runs.map((t, i) => t[key] - timings[base][i][key]);
            figures[name][key] = {
                median: median(runs.map((t) => t[key])),
                added: median(differences),
                spread: quartiles(differences),
                ratio: median(runs.map((t, i) => t[key] / timings[base][i][key])),
            };
        }
    }
    return figures;
}

// The 1 MB page's content put into a loaded page in one task (innerHTML, then the layout it
// needs), with and without the page scripts, in turns: what the scripts add for each element a
// page makes (observers, style rules, listeners), without the parser's turns with the engine's
// rendering, which scatter a whole page load by far more than that on a busy machine.
const INSERT_SCRIPT = `<script>
fetch('/content.html').then((response) => response.text()).then((content) => {
    const started = performance.now();
    document.body.insertAdjacentHTML('beforeend', content);
    const inserted = performance.now();
    void document.body.offsetHeight;
    window.__benchInsert = { insert: inserted - started, layout: performance.now() - inserted };
});
</script>`;

async function insertFigures(h, engine, url) {
    const timings = { without: [], with: [] };
    for (let run = 0; run <= RUNS; run++) {
        for (const name of run % 2 ? ['with', 'without'] : ['without', 'with']) {
            const qp = await h.open(null, { ...(name === 'with' ? ALL : NONE), engine });
            await qp.page.goto(url, { waitUntil: 'load', timeout: PATIENCE_MS });
            await qp.page.waitForFunction(() => window.__benchInsert !== undefined, null, { timeout: PATIENCE_MS });
            const timing = await qp.page.evaluate(() => window.__benchInsert);
            await qp.close();
            if (run > 0) timings[name].push(timing);
        }
    }
    return Object.fromEntries(['insert', 'layout'].map((key) => {
        const differences = timings.with.map((t, i) => t[key] - timings.without[i][key]);
        return [key, {
            without: median(timings.without.map((t) => t[key])),
            with: median(timings.with.map((t) => t[key])),
            added: median(differences),
            spread: quartiles(differences),
        }];
    }));
}

// Ctrl+F to the panel painted: the first press in a fresh document, then (closed in between) a
// later one; and of each, the part until the page scripts had handled the key.
async function panelFigures(h, engine, url) {
    const figures = { first: [], later: [], firstHandled: [], laterHandled: [] };
    for (let run = 0; run <= RUNS; run++) {
        const qp = await h.open(url, { ...ALL, engine });
        for (const press of ['first', 'later']) {
            await qp.page.evaluate(() => { window.__benchPanel = undefined; });
            await qp.page.keyboard.press('Control+f');
            await qp.page.waitForFunction(() => window.__benchPanel !== undefined, null, { timeout: PATIENCE_MS });
            const { painted, handled } = await qp.page.evaluate(() => ({ painted: window.__benchPanel, handled: window.__benchHandled }));
            if (run > 0) {
                figures[press].push(painted);
                figures[`${press}Handled`].push(handled);
            }
            await qp.page.evaluate(() => window.quorFind.close());
        }
        await qp.close();
    }
    return Object.fromEntries(Object.entries(figures).map(([key, values]) => [key, median(values)]));
}

const FIGURES = [
    ['start', "page's first script (document-start scripts)"],
    ['handlers', 'DOMContentLoaded listeners'],
    ['dcl', 'DOMContentLoaded end'],
    ['load', 'load end'],
];

function printTable(title, columns, rows) {
    console.log(title);
    const widths = columns.map((_, i) => Math.max(...[columns, ...rows].map((row) => String(row[i]).length)));
    for (const row of [columns, ...rows]) {
        console.log(`  ${row.map((cell, i) => String(cell)[i ? 'padStart' : 'padEnd'](widths[i])).join('  ')}`);
    }
}

const withoutScripts = (name) => ({ scripts: PAGE_SCRIPTS.map((s) => s.name).filter((n) => n !== name), config: ALL.config });

const h = await startHarness();
try {
    const big = bigPage();
    const bigUrl = h.a.serve('/big.html', big.body);
    const smallUrl = h.a.serve('/small.html', html(`<main>${'<p>A short paragraph of an ordinary page.</p>'.repeat(40)}</main>`, MEASURE_SCRIPT));
    const pages = [['small page', smallUrl], [`${(big.body.length / 1e6).toFixed(1)} MB page`, bigUrl]];
    h.a.serve('/content.html', big.content);
    const insertUrl = h.a.serve('/insert.html', html('', INSERT_SCRIPT));

    const load = {};
    const insert = {};
    const panel = {};
    for (const engine of ENGINES) {
        for (const [label, url] of pages) {
            load[`${engine} ${label}`] = summary(await loadFigures(h, engine, url, { without: NONE, with: ALL }), 'without');
        }
        insert[engine] = await insertFigures(h, engine, insertUrl);
        panel[engine] = await panelFigures(h, engine, smallUrl);
    }
    for (const [label] of pages) {
        const columns = ['figure (ms from navigation start)'];
        for (const engine of ENGINES) columns.push(`${engine}: without`, 'with', 'added', 'middle half', 'ratio');
        const rows = FIGURES.map(([key, name]) => {
            const row = [name];
            for (const engine of ENGINES) {
                const { without, with: all } = load[`${engine} ${label}`];
                row.push(without[key].median.toFixed(1), all[key].median.toFixed(1), all[key].added.toFixed(1),
                    all[key].spread.map((value) => value.toFixed(0)).join(' .. '),
                    key === 'handlers' ? '' : `${all[key].ratio.toFixed(3)}x`);
            }
            return row;
        });
        printTable(`page load, ${label}: medians of ${RUNS} loads in turns with and without the page scripts ` +
            '(added, ratio: medians of each turn\'s own; middle half: of the turns\' differences); ' +
            'goal: added <= 5 ms at DOMContentLoaded, <= 10 ms at load',
        columns, rows);
    }
    printTable(`the ${(big.content.length / 1e6).toFixed(1)} MB page's content inserted into a loaded page in one task, ` +
        `medians of ${RUNS} in turns (added: median of each turn's own, middle half of them)`,
    ['step (ms)', ...ENGINES.flatMap((engine) => [`${engine}: without`, 'with', 'added', 'middle half'])],
    [['insertAdjacentHTML', 'insert'], ['the layout after it', 'layout']].map(([label, key]) => [label,
        ...ENGINES.flatMap((engine) => {
            const figure = insert[engine][key];
            return [figure.without.toFixed(1), figure.with.toFixed(1), figure.added.toFixed(1),
                figure.spread.map((value) => value.toFixed(0)).join(' .. ')];
        })]));
    printTable(`Ctrl+F to the find panel painted (small page, median of ${RUNS}); goal <= 50 ms`,
        ['press', ...ENGINES], [
            ['first in the document', ...ENGINES.map((engine) => panel[engine].first.toFixed(1))],
            ['  of which the page scripts handle the key', ...ENGINES.map((engine) => panel[engine].firstHandled.toFixed(1))],
            ['later (panel made)', ...ENGINES.map((engine) => panel[engine].later.toFixed(1))],
            ['  of which the page scripts handle the key', ...ENGINES.map((engine) => panel[engine].laterHandled.toFixed(1))],
        ]);

    if (PROFILE) {
        for (const engine of ENGINES) {
            for (const [label, url] of pages) {
                const variants = { all: ALL, none: NONE };
                for (const script of PAGE_SCRIPTS) variants[`no ${script.name}`] = withoutScripts(script.name);
                for (const script of PAGE_SCRIPTS) variants[`only ${script.name}`] = { scripts: [script.name], config: ALL.config };
                const figures = summary(await loadFigures(h, engine, url, variants), 'none');
                const rows = Object.entries(figures).map(([name, f]) => [name,
                    ...FIGURES.map(([key]) => (key === 'handlers' ? f[key].median : f[key].added).toFixed(1))]);
                printTable(`profile, ${engine}, ${label}: added against no scripts (listeners: their own time), ` +
                    `medians of ${RUNS}`, ['scripts', ...FIGURES.map(([, name]) => name)], rows);
            }
        }
    }

    if (FIND && ENGINES.includes('chromium')) {
        const find = await findFigures(h, bigUrl);
        console.log(`find in page, chromium: ${(big.body.length / 1e6).toFixed(2)} MB page, ${(big.textBytes / 1e6).toFixed(2)} MB of text, ` +
            `${find.state.matchCount}${find.state.truncated ? '+' : ''} matches; medians of ${RUNS} runs`);
        console.log(`  user search (Ctrl+F, type 10 letters, counter shown; includes the 120 ms debounce)  ${ms(median(find.userSearch))}`);
        console.log(`  search alone, highlight API                                                           ${ms(median(find.search))}`);
        console.log(`  search alone, mark fallback                                                           ${ms(median(find.marks))}`);
        console.log(`  one step (next), highlight API, mean of ${STEPS}                                          ${ms(find.stepping)}`);
        console.log(`  one step (next), mark fallback, mean of ${STEPS}                                          ${ms(find.markStepping)}`);
        console.log(`  one step with Ctrl+G until the counter changes, median of 50                          ${ms(median(find.keySteps))}`);
        console.log(`  close (clear 1000 marks, merge text)                                                  ${ms(find.close)}`);
    }
} finally {
    await h.close();
}
