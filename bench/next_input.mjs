// How long the find panel and the context menu keep a page from answering its user: from Ctrl+F
// (or the right click) to the page showing the next input, a character typed 100 ms after the
// key (or a click on a menu item 100 ms after the right click), as a user who acts once the
// panel (or menu) is up. The same page without the page scripts is the anchor: there the
// character and the click go to the page, which has nothing to draw for them.
//
//   node bench/next_input.mjs [--runs N] [--engines chromium,webkitgtk] [--kinds find,menu] [--warm-shaders]
//                             [--inject-dir DIR]   (the page scripts of another version, e.g. from git archive)
//
// Each run starts a new engine (a fresh web process), so the first opening is the first the
// process draws; in WebKitGTK with a shader cache of its own, as on a machine that never drew the
// panel (--warm-shaders: the cache the page tests share, as on a user's second start). Input goes
// through the engine as a user's: in WebKitGTK through the host's X server (xdotool), in chromium
// through playwright's input. Figures are taken in the page, from the key's (or right click's)
// event time to the start of the second animation frame after the next input was handled, so the
// frame that shows it has ended; medians of the runs, and the median of each run's own
// difference to the page without the scripts.
process.env.QUOR_SESSION_FRESH_SHADER_CACHE ??= process.argv.includes('--warm-shaders') ? '' : '1';
const { execFile } = await import('node:child_process');
const { html, startHarness } = await import('../tests/pages/harness/index.mjs');

const argument = (name) => {
    const at = process.argv.indexOf(name);
    return at > 0 ? process.argv[at + 1] : undefined;
};
const RUNS = Number(argument('--runs') ?? 7);
const ENGINES = (argument('--engines') ?? 'chromium,webkitgtk').split(',');
const KINDS = (argument('--kinds') ?? 'find,menu').split(',');
const INJECT_DIR = argument('--inject-dir');
// A user acts once the panel or the menu is up.
const ACT_AFTER_MS = 100;
// A frozen page holds every WebDriver call until it answers again.
const PATIENCE_MS = 120000;

// Where the picture is, and the menu item clicked: "Open in Browser", the third, which asks the
// page API (so the harness sees that the click was taken).
const PICTURE = { x: 40, y: 120, width: 320, height: 200 };
const ITEM_OFFSET = { x: 24, y: 90 };
const PICTURE_SRC = `data:image/svg+xml,${encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="200"><rect width="320" height="200" fill="#8ab"/></svg>')}`;

const PAGE = html(`<img id="picture" src="${PICTURE_SRC}" style="position:absolute; left:${PICTURE.x}px; top:${PICTURE.y}px">
<div style="position:absolute; top:360px">${Array.from({ length: 200 }, (_, i) => `<p>Paragraph ${i}: lorem ipsum `
    + 'dolor sit amet, consectetur adipiscing elit, <b>sed do</b> eiusmod <em>tempor</em>.</p>').join('')}</div>`, `<script>
    // The page's own: no menu of the view's when the page scripts leave a right click alone.
    window.addEventListener('contextmenu', (event) => event.preventDefault());
    window.__bench = { results: [], opened: null };
    const begin = (kind, event) => { window.__bench.opened = { kind, at: event.timeStamp }; };
    window.addEventListener('keydown', (event) => {
        if (event.ctrlKey && event.key.toLowerCase() === 'f') begin('find', event);
    }, true);
    window.addEventListener('contextmenu', (event) => begin('menu', event), true);
    const answered = (what) => {
        const opened = window.__bench.opened;
        if (!opened) return;
        window.__bench.opened = null;
        const handled = performance.now() - opened.at;
        requestAnimationFrame(() => requestAnimationFrame(() => window.__bench.results.push({
            kind: opened.kind, what, handled, shown: performance.now() - opened.at,
        })));
    };
    // The character's key: in the find field it shows in the same task.
    document.addEventListener('keydown', (event) => {
        if (!event.ctrlKey && event.key.length === 1) answered(event.target.type || event.target.localName);
    }, true);
    document.addEventListener('click', (event) => answered(event.target.id || event.target.textContent), true);
</script>`);

const xdotool = (env, args) => new Promise((resolve, reject) => {
    execFile('xdotool', args, { env }, (error) => (error ? reject(error) : resolve()));
});
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The user's acts, in each engine's way of sending input.
const INPUT = {
    webkitgtk: {
        async keyThenType(qp, character) {
            await xdotool(qp.page.engine.session.env, ['key', 'ctrl+f', 'sleep', String(ACT_AFTER_MS / 1000), 'key', character]);
        },
        async escape(qp) {
            await xdotool(qp.page.engine.session.env, ['key', 'Escape']);
        },
        async rightClickThenChoose(qp) {
            const origin = await qp.page.engine.control.request('origin');
            const x = Math.round(origin.x + PICTURE.x + PICTURE.width / 2);
            const y = Math.round(origin.y + PICTURE.y + 40);
            await xdotool(qp.page.engine.session.env, ['mousemove', String(x), String(y), 'mousedown', '3', 'mouseup', '3',
                'sleep', String(ACT_AFTER_MS / 1000),
                'mousemove', String(x + ITEM_OFFSET.x), String(y + ITEM_OFFSET.y), 'click', '1']);
        },
    },
    chromium: {
        async keyThenType(qp, character) {
            await qp.page.keyboard.press('Control+f');
            await pause(ACT_AFTER_MS);
            await qp.page.keyboard.press(character);
        },
        async escape(qp) {
            await qp.page.keyboard.press('Escape');
        },
        async rightClickThenChoose(qp) {
            const x = PICTURE.x + PICTURE.width / 2;
            const y = PICTURE.y + 40;
            await qp.page.mouse.click(x, y, { button: 'right' });
            await pause(ACT_AFTER_MS);
            await qp.page.mouse.click(x + ITEM_OFFSET.x, y + ITEM_OFFSET.y);
        },
    },
};

async function resultNumber(qp, n) {
    const found = await qp.page.waitForFunction((count) => window.__bench.results.length >= count
        && window.__bench.results[count - 1], n, { timeout: PATIENCE_MS });
    return typeof found?.jsonValue === 'function' ? found.jsonValue() : found;
}

// One fresh engine: the page loaded, its first frames past, then two openings of the panel (or
// the menu), each answered by the next input. Answers [first, later].
async function openings(engine, withScripts, kind) {
    const h = await startHarness();
    try {
        h.a.serve('/page.html', PAGE);
        const qp = await h.open(h.a.url('/page.html'), {
            engine, config: { enable_find: true }, injectDir: INJECT_DIR, ...(withScripts ? {} : { scripts: [] }),
        });
        await qp.page.evaluate(() => new Promise((resolve) => { setTimeout(resolve, 1000); }));
        if (withScripts !== await qp.page.evaluate(() => !!window.quorFind)) throw new Error('page scripts not as asked');
        const input = INPUT[engine];
        const found = [];
        if (kind === 'find') {
            await input.keyThenType(qp, 'a');
            found.push(await resultNumber(qp, 1));
            await input.escape(qp);
            if (withScripts) await qp.page.waitForFunction(() => !window.quorFind.getState().isOpen, null, { timeout: PATIENCE_MS });
            await input.keyThenType(qp, 'b');
            found.push(await resultNumber(qp, 2));
            const expected = withScripts ? 'search' : 'body';
            if (found.some((r) => r.what !== expected)) throw new Error(`typed into ${found.map((r) => r.what)}, not ${expected}`);
        } else {
            for (let n = 1; n <= 2; n++) {
                await input.rightClickThenChoose(qp);
                found.push(await resultNumber(qp, n));
            }
            const expected = withScripts ? 'Open in Browser' : 'picture';
            if (found.some((r) => r.what !== expected)) throw new Error(`clicked ${found.map((r) => r.what)}, not ${expected}`);
            if (withScripts && qp.invokes.filter((c) => c.name === 'plugin:shell|open').length !== 2) {
                throw new Error('the menu item did not act');
            }
        }
        await qp.close();
        return found;
    } finally {
        await h.close();
    }
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const ROWS = [['find', 0, 'Ctrl+F, first'], ['find', 1, 'Ctrl+F, later'], ['menu', 0, 'right click, first'],
    ['menu', 1, 'right click, later']];
for (const engine of ENGINES) {
    // figures[kind][variant] = one [first, later] per run
    const figures = { find: { with: [], without: [] }, menu: { with: [], without: [] } };
    for (let run = 0; run < RUNS; run++) {
        for (const kind of KINDS) {
            for (const variant of run % 2 ? ['without', 'with'] : ['with', 'without']) {
                figures[kind][variant].push(await openings(engine, variant === 'with', kind));
            }
        }
    }
    const cache = engine === 'webkitgtk' ? (process.env.QUOR_SESSION_FRESH_SHADER_CACHE ? ', new shader cache' : ', warm shader cache') : '';
    console.log(`${engine}: from the key to the next input shown (ms, medians of ${RUNS} fresh engines${cache})`);
    console.log(`  ${'opening'.padEnd(20)}${'without scripts'.padStart(16)}${'with'.padStart(8)}${'added'.padStart(8)}`
        + `${'worst added'.padStart(13)}`);
    for (const [kind, index, label] of ROWS.filter(([kind]) => KINDS.includes(kind))) {
        const without = figures[kind].without.map((r) => r[index].shown);
        const withScripts = figures[kind].with.map((r) => r[index].shown);
        const added = withScripts.map((value, run) => value - without[run]);
        console.log(`  ${label.padEnd(20)}${median(without).toFixed(0).padStart(16)}${median(withScripts).toFixed(0).padStart(8)}`
            + `${median(added).toFixed(0).padStart(8)}${Math.max(...added).toFixed(0).padStart(13)}`);
    }
}
